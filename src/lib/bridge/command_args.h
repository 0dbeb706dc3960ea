// Argument decoding for host commands.
//
// The page passes every command a JSON object of named arguments. Before a command runs, each
// declared argument must be present with the declared JSON type; anything else refuses the call
// with the bridge's own error text and the command never runs. Extra arguments are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"

namespace vmr {

enum class ArgType {
  kString,  // a JSON string
  kInt64,   // a JSON integer in the signed 64-bit range (no fraction, no exponent form beyond it)
};

struct ArgRule {
  std::string_view name;
  ArgType type;
};

// Decoded arguments, valid for the declared names only.
class CommandArgs {
 public:
  const std::string& text(std::string_view name) const;
  std::int64_t int64(std::string_view name) const;

 private:
  friend Result<CommandArgs> decode_args(std::string_view, std::span<const ArgRule>, const nlohmann::json&);
  std::map<std::string, std::variant<std::string, std::int64_t>, std::less<>> values_;
};

// Decodes `args` (the JSON object the page sent; null counts as an empty object) against `rules`.
Result<CommandArgs> decode_args(std::string_view command, std::span<const ArgRule> rules,
                                const nlohmann::json& args);

}  // namespace vmr
