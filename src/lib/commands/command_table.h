// The host's command surface: exactly eight commands, each with its declared arguments.
//
// `run_command` answers every call: an unknown name, bad arguments (decoded before the command
// runs) and the command's own failure all come back as one error text.
#pragma once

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

using CommandFn = Result<nlohmann::json> (*)(CommandContext&, const CommandArgs&);

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  CommandFn run;
};

std::span<const CommandSpec> host_commands();

Result<nlohmann::json> run_command(CommandContext& context, std::string_view name,
                                   const nlohmann::json& args);

}  // namespace vmr
