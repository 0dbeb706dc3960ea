/*
 * Copies the account into one flat JSON object; the password hash stays out because User has no
 * such field.
 */
#include "accounts/user.h"

namespace vmr::service::accounts {

nlohmann::json to_json(const User& user) {
  return {{"id", user.id},
          {"email", user.email},
          {"full_name", user.full_name},
          {"role", user.role},
          {"avatar_kind", user.avatar_kind},
          {"avatar_key", user.avatar_key},
          {"preferred_model", user.preferred_model}};
}

}  // namespace vmr::service::accounts
