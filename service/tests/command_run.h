// Runs an outside tool from a test, to read back with software no one here wrote what the service made.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vmr::service::testing {

struct CommandRun {
  int status = -1;  // the exit status; -1 when the command did not start or did not exit
  std::string output;
};

// Runs the shell command line `command`; gives its exit status and its standard output (add " 2>&1"
// to the line for its error output too).
inline CommandRun run_command(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace vmr::service::testing
