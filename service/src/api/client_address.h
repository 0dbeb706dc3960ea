// The address of the client a request comes from, for the limits that count per client address.
//
// The peer's socket address, unless the peer is one of the configured trusted proxies (the reverse
// proxy in front of the service): then the rightmost address in X-Forwarded-For that is not itself a
// trusted proxy, which is the one the outermost trusted proxy saw. Addresses further left were
// written by the client and prove nothing. Without trusted proxies the header is ignored, so a
// client cannot pick its own address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"

namespace vmr::service::api {

// `peer` is the socket's address; `forwarded_for` every X-Forwarded-For value in arrival order;
// `trusted_proxies` literal IPv4 or IPv6 addresses. Addresses compare in their canonical form.
std::string client_address(std::string_view peer, const std::vector<std::string>& forwarded_for,
                           const std::vector<std::string>& trusted_proxies);

// The same for a request.
std::string client_address(const http::Request& request, const std::vector<std::string>& trusted_proxies);

// The canonical text of a literal IPv4 or IPv6 address; empty when `text` is not one.
std::string canonical_ip(std::string_view text);

}  // namespace vmr::service::api
