/*
 * Checks a JSON envelope step by step, then hands its arguments to a host command or a registered
 * facility handler. A command goes through `run_command`, whose result becomes `ok` or `fail` on
 * the reply; a facility call must pass the permission set before the handler map is searched. A
 * handler has to be registered before the first call that needs it.
 */
#include "bridge/bridge.h"

#include "bridge/permissions.h"

namespace vmr {
namespace {

using nlohmann::json;

const json* string_field(const json& envelope, const char* name) {
  const auto it = envelope.find(name);
  return it != envelope.end() && it->is_string() ? &*it : nullptr;
}

// Missing `args` become null, which both routes read as "no arguments".
json args_of(const json& envelope) {
  const auto it = envelope.find("args");
  return it == envelope.end() ? json(nullptr) : *it;
}

}  // namespace

// Registering the same pair again replaces the earlier handler.
void Bridge::add_facility_op(std::string facility, std::string op, FacilityOp run) {
  facility_ops_[{std::move(facility), std::move(op)}] = std::move(run);
}

void Bridge::dispatch(const json& envelope, const ReplyPtr& reply) {
  const json* kind = envelope.is_object() ? string_field(envelope, "kind") : nullptr;
  if (kind && *kind == "command") {
    const json* name = string_field(envelope, "command");
    if (!name) return reply->fail("invalid bridge call: `command` must be a string");
    // The callback holds its own reference to the reply, which keeps it alive for a command that
    // answers after `dispatch` has returned.
    return run_command(commands_, name->get_ref<const std::string&>(), args_of(envelope),
                       [reply](Result<json> result) {
                         result ? reply->ok(result.value()) : reply->fail(result.error().message);
                       });
  }
  if (kind && *kind == "facility") return dispatch_facility(envelope, reply);
  reply->fail("invalid bridge call: `kind` must be \"command\" or \"facility\"");
}

void Bridge::dispatch_facility(const json& envelope, const ReplyPtr& reply) {
  const json* facility = string_field(envelope, "facility");
  const json* op = string_field(envelope, "op");
  if (!facility || !op) return reply->fail("invalid bridge call: `facility` and `op` must be strings");
  const auto& facility_name = facility->get_ref<const std::string&>();
  const auto& op_name = op->get_ref<const std::string&>();
  // Permission is checked first, so a forbidden operation is refused as such whether or not a
  // handler exists.
  if (auto allowed = check_facility_op(facility_name, op_name); !allowed)
    return reply->fail(allowed.error().message);
  const auto it = facility_ops_.find(std::pair{facility_name, op_name});
  if (it == facility_ops_.end())
    return reply->fail(facility_name + "." + op_name + " is not available in this build");
  const json args = args_of(envelope);
  if (!args.is_null() && !args.is_object())
    return reply->fail("invalid args for " + facility_name + "." + op_name);
  it->second(args.is_null() ? json::object() : args, reply);
}

}  // namespace vmr
