// The deep-link facility's state: the application's URLs most recently opened by the system, at
// launch (the process's arguments) or later (a second launch's arguments, handed over by the
// single-instance socket). Reading them does not clear them; a newer open replaces them. Main thread
// only.
#pragma once

#include <string>
#include <vector>

#include "bridge/bridge.h"

namespace vmr {

// The name of the host event that carries newly opened URLs (a JSON array of texts) to the page.
inline constexpr const char* kOpenUrlEvent = "deep-link://open-url";

// At most this many URLs are taken from one launch; more are dropped.
inline constexpr std::size_t kMaxOpenedUrls = 16;

// The arguments that are URLs of the application's scheme, in order, within kMaxOpenedUrls and
// kMaxAppUrlLength (longer ones are dropped whole, never cut).
std::vector<std::string> app_urls(const std::vector<std::string>& arguments);

class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> start_urls) : current_(std::move(start_urls)) {}

  const std::vector<std::string>& current() const { return current_; }
  void replace(std::vector<std::string> urls) { current_ = std::move(urls); }

  // Whether any current URL is a valid share deep link.
  bool has_share_link() const;

  // Registers deep_link.get_current, which answers the current URLs as a JSON array.
  void register_ops(Bridge& bridge);

 private:
  std::vector<std::string> current_;
};

}  // namespace vmr
