// The permission set: which callers may reach the host, and which facility operations they may use.
//
// Rules are data (the table in permissions.cpp); this module only resolves them. A refusal names
// the rule that refused. Host commands are always callable by an admitted caller; facility
// operations only when listed.
#pragma once

#include <string_view>

#include "core/result.h"

namespace vmr {

// Whether a call may reach the host at all: it must come from the window labelled "main", from the
// interface's own origin, carrying the bridge's per-run token.
Status check_caller(std::string_view window_label, std::string_view caller_origin,
                    std::string_view app_origin, bool token_matches);

// Whether `facility`.`op` is in the permission set.
Status check_facility_op(std::string_view facility, std::string_view op);

}  // namespace vmr
