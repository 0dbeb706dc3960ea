// The users table: named statements, run on a connection the caller holds (inside its transaction
// where it needs one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/user.h"
#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::accounts {

struct UserRecord {
  User user;
  std::string password_hash;
};

struct NewUser {
  std::string email;  // already normalised
  std::string full_name;
  std::string password_hash;
  std::int64_t created_at = 0;
};

// nullopt when no account has that (normalised) address.
vmr::Result<std::optional<UserRecord>> find_user_by_email(db::Connection& connection, std::string_view email);
vmr::Result<std::optional<User>> find_user_by_id(db::Connection& connection, std::int64_t id);
// The new account's id. Fails (a constraint error) when the address is taken; callers check first.
vmr::Result<std::int64_t> insert_user(db::Connection& connection, const NewUser& user);
vmr::Status set_password_hash(db::Connection& connection, std::int64_t user_id, std::string_view hash,
                              std::int64_t now);

}  // namespace vmr::service::accounts
