// The command line of vellumora-service:
//
//   vellumora-service [--data-dir DIR] [--port N] [--host ADDR] [--web-root DIR] [--test-endpoints]
//
// Options take their value as the next argument or after "=" (--port=0).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"

namespace vmr::service::app {

struct Options {
  std::filesystem::path data_dir;
  std::string host = "127.0.0.1";
  int port = 8000;  // 0: any free port
  std::filesystem::path web_root;
  bool test_endpoints = false;
};

struct ShowHelp {};

using Command = std::variant<Options, ShowHelp>;

// What the defaults are derived from.
struct Environment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::filesystem::path executable_dir;
};

// The process's environment: XDG_DATA_HOME, HOME (or the password database) and the directory of the
// running executable.
Environment current_environment();

// Parses the arguments after the program name. Defaults: --data-dir $XDG_DATA_HOME/vellumora-service
// (when XDG_DATA_HOME is an absolute path), else ~/.local/share/vellumora-service; --web-root
// <executable dir>/interface. An error names the offending argument.
vmr::Result<Command> parse_command_line(std::span<const std::string_view> arguments,
                                        const Environment& environment);

std::string usage();

}  // namespace vmr::service::app
