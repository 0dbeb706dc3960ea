// The account as the API shows it to its owner (GET /api/auth/me).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace vmr::service::accounts {

struct User {
  std::int64_t id = 0;
  std::string email;
  std::string full_name;
  std::string role = "user";  // "admin" or "user"
  std::string avatar_kind = "default";
  std::string avatar_key;
  std::string preferred_model;
};

// {"id", "email", "full_name", "role", "avatar_kind", "avatar_key", "preferred_model"}.
nlohmann::json to_json(const User& user);

}  // namespace vmr::service::accounts
