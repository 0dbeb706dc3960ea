/*
 * Filters launch arguments down to the application's URLs and answers queries about the stored
 * ones.
 */
#include "deep_link/deep_links.h"

#include <algorithm>

#include "deep_link/share_link.h"

namespace vmr {

std::vector<std::string> app_urls(const std::vector<std::string>& arguments) {
  std::vector<std::string> urls;
  for (const std::string& argument : arguments) {
    // The cap counts accepted URLs, so other arguments do not use it up.
    if (urls.size() == kMaxOpenedUrls) break;
    if (argument.size() <= kMaxAppUrlLength && is_app_url(argument)) urls.push_back(argument);
  }
  return urls;
}

bool DeepLinks::has_share_link() const {
  return std::any_of(current_.begin(), current_.end(),
                     [](const std::string& url) { return is_valid_share_deep_link(url); });
}

void DeepLinks::register_ops(Bridge& bridge) {
  // The handler captures `this`, so this object must stay alive while the bridge can call it.
  bridge.add_facility_op("deep_link", "get_current",
                         [this](const nlohmann::json&, ReplyPtr reply) { reply->ok(current_); });
}

}  // namespace vmr
