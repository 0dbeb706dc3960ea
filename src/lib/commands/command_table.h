// The host's command surface: exactly eight commands, each with its declared arguments.
//
// `run_command` answers every call exactly once through its callback: an unknown name, bad arguments
// (decoded before the command runs) and the command's own failure all come back as one error text.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "bridge/command_args.h"
#include "commands/external_links/external_links.h"
#include "core/result.h"
#include "platform/platform.h"
#include "scope/fs_scope.h"

namespace vmr {

struct CommandContext {
  Platform& platform;
  FsScope& scope;
  external_links::StoreAddresses stores;
};

// Receives a command's answer: at once from most commands, later from one that waits for a tool.
using CommandDone = std::function<void(Result<nlohmann::json>)>;
using CommandFn = void (*)(CommandContext&, const CommandArgs&, CommandDone);

struct CommandEntry {
  std::string_view name;
  std::span<const ArgRule> args;
  CommandFn run;
};

std::span<const CommandEntry> host_commands();

void run_command(CommandContext& context, std::string_view name, const nlohmann::json& args,
                 CommandDone done);

}  // namespace vmr
