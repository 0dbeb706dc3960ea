// Handing outside web addresses to the system: the user's default handler, or a named browser for
// the client's extension-store listings. Only trusted HTTPS addresses pass (plain HTTP only to the
// loopback names), never with login credentials in them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace vmr::external_links {

// The two store listings the host accepts, exactly (build settings).
struct StoreAddresses {
  std::string chrome;
  std::string edge;
};

// Checks `url` and hands it to the opener tool; `done` gets the outcome once the tool has ended (at
// once for a refused link). The call itself never waits for the tool.
void open_external_url(Platform& platform, std::string_view url, std::function<void(Status)> done);
Status open_browser_store(Platform& platform, const StoreAddresses& stores, std::string_view browser,
                          std::string_view url);

}  // namespace vmr::external_links
