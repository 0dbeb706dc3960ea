/*
 * Holds one parsed service origin and compares requested URLs with it. The origin is vetted once
 * in create, which is the only way to get a scope, so check needs only to compare; the text
 * overload parses and then hands on to the other one.
 */
#include "scope/http_scope.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace vmr {
namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether `host` names this machine: "localhost", an IPv4 address in 127.0.0.0/8 or the IPv6
// loopback address.
bool is_loopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

Result<HttpScope> HttpScope::create(std::string_view service_origin) {
  auto url = Url::parse(service_origin);
  if (!url) return Error{"invalid service origin: " + url.error().message};
  const std::string scheme = url.value().scheme();
  if (scheme != "https" && scheme != "http") return Error{"invalid service origin: not http(s)"};
  // Bearer tokens travel with every request: in the clear only to a service on this machine.
  if (scheme == "http" && !is_loopback(lower(url.value().host())))
    return Error{"invalid service origin: plain http is allowed only to a loopback address"};
  return HttpScope(std::move(url).value());
}

Status HttpScope::check(const Url& url) const {
  const bool same_origin = url.scheme() == origin_.scheme() && lower(url.host()) == lower(origin_.host()) &&
                           url.port() == origin_.port();
  if (!same_origin) return Error{"url not allowed on the configured scope: " + url.origin()};
  if (!url.user().empty() || !url.password().empty())
    return Error{"url not allowed on the configured scope: credentials in the URL"};
  return Ok{};
}

Status HttpScope::check(std::string_view url) const {
  auto parsed = Url::parse(url);
  if (!parsed) return Error{"invalid url: " + parsed.error().message};
  return check(parsed.value());
}

}  // namespace vmr
