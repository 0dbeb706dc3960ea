// Routes one admitted bridge call to a host command or a facility operation.
//
// A call is a JSON envelope: {"kind": "command", "command": name, "args": {...}} or
// {"kind": "facility", "facility": name, "op": name, "args": {...}}. Every call is answered through
// its reply: malformed envelopes, unknown names and operations outside the permission set included.
// Callers must have been admitted (`check_caller`) before `dispatch`. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "bridge/reply.h"
#include "commands/command_table.h"

namespace vmr {

class Bridge {
 public:
  using FacilityOp = std::function<void(const nlohmann::json& args, ReplyPtr reply)>;

  explicit Bridge(CommandContext& commands) : commands_(commands) {}

  void add_facility_op(std::string facility, std::string op, FacilityOp run);
  void dispatch(const nlohmann::json& envelope, const ReplyPtr& reply);

 private:
  void dispatch_facility(const nlohmann::json& envelope, const ReplyPtr& reply);

  CommandContext& commands_;
  std::map<std::pair<std::string, std::string>, FacilityOp, std::less<>> facility_ops_;
};

}  // namespace vmr
