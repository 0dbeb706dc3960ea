/*
 * Turns the page's JSON arguments into typed values, taking the rules in order and stopping at the
 * first one that is not met. `decode_args` stores each accepted value under its declared name, and
 * the accessors read it back without a check of their own. A command may therefore ask only for
 * names and types that its rules declare.
 */
#include "bridge/command_args.h"

#include <limits>

namespace vmr {
namespace {

Error invalid(std::string_view command, std::string_view name, std::string_view why) {
  return Error{"invalid args `" + std::string(name) + "` for command `" + std::string(command) +
               "`: " + std::string(why)};
}

// JSON numbers arrive as nlohmann's signed, unsigned or float kinds. Only the first two can be exact
// integers; an unsigned one must still fit in int64.
Result<std::int64_t> as_int64(const nlohmann::json& value) {
  // `is_number_integer` is true for unsigned values as well, so they are handled first: parsed
  // text gives 42 as unsigned and -3 as signed. Without the range check, 9223372036854775808 would
  // turn negative in the cast.
  if (value.is_number_integer() && value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return Error{"integer out of the signed 64-bit range"};
    return static_cast<std::int64_t>(unsigned_value);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // A whole number in exponent form, such as 1e3, is parsed as a float and ends here too.
  if (value.is_number_float()) return Error{"expected an integer, got a fractional number"};
  return Error{std::string("expected an integer, got ") + value.type_name()};
}

}  // namespace

// The name must have been declared as `kString`. The reference lasts only as long as this object.
const std::string& CommandArgs::text(std::string_view name) const {
  return std::get<std::string>(values_.find(name)->second);
}

std::int64_t CommandArgs::int64(std::string_view name) const {
  return std::get<std::int64_t>(values_.find(name)->second);
}

Result<CommandArgs> decode_args(std::string_view command, std::span<const ArgRule> rules,
                                const nlohmann::json& args) {
  if (!args.is_null() && !args.is_object())
    return Error{"invalid args for command `" + std::string(command) + "`: expected an object"};
  CommandArgs decoded;
  for (const ArgRule& declared : rules) {
    // Null arguments act as an empty object: the first rule refuses them, and a command without
    // rules accepts them.
    const auto found = args.is_object() ? args.find(declared.name) : args.end();
    if (!args.is_object() || found == args.end() || found->is_null())
      return invalid(command, declared.name, "missing required key");
    switch (declared.type) {
      case ArgType::kString:
        if (!found->is_string())
          return invalid(command, declared.name, std::string("expected a string, got ") + found->type_name());
        decoded.values_.emplace(std::string(declared.name), found->get<std::string>());
        break;
      case ArgType::kInt64: {
        auto number = as_int64(*found);
        if (!number) return invalid(command, declared.name, number.error().message);
        decoded.values_.emplace(std::string(declared.name), number.value());
        break;
      }
    }
  }
  return decoded;
}

}  // namespace vmr
