// A folder of the user's library, as the API shows it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vmr::service::library {

struct Group {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> parent_id;  // nullopt: a top-level group
  std::int64_t sort_order = 0;            // siblings sort by it, then by id
  std::int64_t paper_count = 0;           // papers directly in the group, not in its subgroups
  bool is_system = false;
};

// {"id", "name", "parent_id" (null at the top), "sort_order", "paper_count", "is_system"}.
nlohmann::json to_json(const Group& group);

// The name of the group every user has, which cannot be renamed, moved or deleted.
inline constexpr const char* kSystemGroupName = "未分类";

}  // namespace vmr::service::library
