# Run by ctest with cmake -P: looks for a tool that exists nowhere through
# tw_find_tool, the way this folder looks for the cross toolchain.
include(${TW_ROOT}/cmake/TwTargets.cmake)
tw_find_tool(TW_PROBE_TOOL tw-probe-tool-that-is-not-installed)
message(STATUS "went on without tw-probe-tool-that-is-not-installed")
