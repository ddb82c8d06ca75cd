# Runs a program that must fail and say why: passes only when it exits with a
# status other than 0 (not a crash) and its output matches PATTERN.
#   cmake -DPATTERN=<regex> -P expect_failure.cmake <program> [arguments...]
# ctest's PASS_REGULAR_EXPRESSION alone ignores the exit status, so a program
# that printed its sentence and then exited 0 would pass.
set(command)
set(after_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_script)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL CMAKE_CURRENT_LIST_FILE OR CMAKE_ARGV${i} MATCHES "expect_failure\\.cmake$")
    set(after_script TRUE)
  endif()
endforeach()
if(NOT command OR NOT DEFINED PATTERN)
  message(FATAL_ERROR "usage: cmake -DPATTERN=<regex> -P expect_failure.cmake <program> [arguments...]")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${CMAKE_ARGV${last}} ended abnormally (${status}) instead of failing with its sentence.")
elseif(status EQUAL 0)
  message(FATAL_ERROR "${command} exited 0: it had to fail.")
elseif(NOT output MATCHES "${PATTERN}")
  message(FATAL_ERROR "${command} failed (status ${status}) without saying \"${PATTERN}\".")
endif()
