/*
 * Returns each value from its build-time macro when that is defined, and otherwise from the build
 * settings.
 */
#include "app/release_identity.h"

#include "build_settings.h"

namespace vmr {

std::string_view release_version() {
#ifdef VMR_RELEASE_VERSION
  return VMR_RELEASE_VERSION;
#else
  return settings::kVersion;
#endif
}

std::string_view update_public_key() {
#ifdef VMR_RELEASE_UPDATE_KEY
  return VMR_RELEASE_UPDATE_KEY;
#else
  return settings::kUpdatePublicKey;
#endif
}

}  // namespace vmr
