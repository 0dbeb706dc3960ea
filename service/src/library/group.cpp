/*
 * Turns a group into the JSON object the API answers with, writing a missing parent as an explicit
 * null.
 */
#include "library/group.h"

namespace vmr::service::library {

nlohmann::json to_json(const Group& group) {
  return {{"id", group.id},
          {"name", group.name},
          {"parent_id", group.parent_id ? nlohmann::json(*group.parent_id) : nlohmann::json(nullptr)},
          {"sort_order", group.sort_order},
          {"paper_count", group.paper_count},
          {"is_system", group.is_system}};
}

}  // namespace vmr::service::library
