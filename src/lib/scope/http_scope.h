// The HTTP scope: the HTTP facility reaches the service origin only.
//
// A URL is in scope when its scheme, host and effective port equal the service origin's and it
// carries no credentials; any path, query and fragment is allowed. The same host under another
// scheme or port is out of scope.
#pragma once

#include <string_view>

#include "core/result.h"
#include "url/url.h"

namespace vmr {

class HttpScope {
 public:
  // `service_origin` must be an absolute https origin, or an http one whose host is a loopback
  // address ("localhost", 127.0.0.0/8, "[::1]"): the page's bearer tokens travel with every request.
  // The constructor's check is `create`'s.
  static Result<HttpScope> create(std::string_view service_origin);

  Status check(const Url& url) const;
  Status check(std::string_view url) const;

 private:
  explicit HttpScope(Url origin) : origin_(std::move(origin)) {}
  Url origin_;
};

}  // namespace vmr
