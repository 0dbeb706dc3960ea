// The host's entry point: single instance, facilities, commands, set-up, then the main window.
#pragma once

namespace vmr {

// Returns only when the application ends: 0 after a normal end or after handing a launch to the
// running instance; 1 after a start-up or run failure, which is printed as
// "error while running Vellumora desktop app: <error>".
int run(int argc, char** argv);

}  // namespace vmr
