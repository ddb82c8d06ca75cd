#pragma once
// Thread names (shown by debuggers and `top -H`) and the process's
// termination signals.

#include <string>
#include <string_view>

namespace tw::editor::platform {

// Names the calling thread. Long names are cut to what the system keeps
// (15 bytes on Linux).
void set_current_thread_name(std::string_view name);
std::string current_thread_name();

// From this call on, Ctrl+C, termination requests and a closed terminal no
// longer end the process at once: they wake wait_for_termination() instead,
// whichever thread the system hands them to (libraries start threads of
// their own before main runs).
void catch_termination_signals();

// Blocks until the process is asked to end and answers the signal's number.
// Needs catch_termination_signals() first.
int wait_for_termination();

}  // namespace tw::editor::platform
