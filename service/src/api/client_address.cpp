/*
 * Finds the client's address by walking from the socket's peer back through X-Forwarded-For for as
 * long as the current address is a trusted proxy. Addresses go through canonical_ip before they
 * are compared, so two spellings of one address match.
 */
#include "api/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

#include "common/trim.h"

namespace vmr::service::api {
namespace {

// The comma-separated entries of every header value, in order.
std::vector<std::string> entries_of(const std::vector<std::string>& values) {
  std::vector<std::string> entries;
  for (std::string_view rest : values) {
    while (true) {
      // Without a comma, substr(0, npos) takes all that is left. An empty value or a trailing
      // comma adds an empty entry, which later ends the chain as malformed.
      std::size_t comma = rest.find(',');
      entries.emplace_back(common::trim_blanks(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return entries;
}

// `canonical` must not be empty: a configured entry that isn't an address becomes "" and would
// match it. client_address keeps to this.
bool is_trusted(const std::string& canonical, const std::vector<std::string>& trusted_proxies) {
  return std::any_of(trusted_proxies.begin(), trusted_proxies.end(),
                     [&](const std::string& proxy) { return canonical_ip(proxy) == canonical; });
}

}  // namespace

std::string canonical_ip(std::string_view text) {
  std::string address(text);
  std::array<unsigned char, 16> bytes{};
  std::array<char, INET6_ADDRSTRLEN> out{};
  // The text goes to binary and back, which evens out letter case and zero groups in IPv6. The 16
  // bytes fit either family.
  for (int family : {AF_INET, AF_INET6}) {
    if (inet_pton(family, address.c_str(), bytes.data()) == 1 &&
        inet_ntop(family, bytes.data(), out.data(), out.size()) != nullptr) {
      return std::string(out.data());
    }
  }
  return {};
}

std::string client_address(std::string_view peer, const std::vector<std::string>& forwarded_for,
                           const std::vector<std::string>& trusted_proxies) {
  std::string current = canonical_ip(peer);
  // A peer that isn't a literal address is returned as it stands, and the header is not looked at.
  if (current.empty()) return std::string(peer);
  std::vector<std::string> hops = entries_of(forwarded_for);
  // With trusted P1 and P2, peer P1 and the header "A, B, P2", the walk goes P1, P2, B and stops
  // there, since B isn't trusted; A is never read.
  for (auto hop = hops.rbegin(); hop != hops.rend() && is_trusted(current, trusted_proxies); ++hop) {
    std::string next = canonical_ip(*hop);
    // A malformed entry ends the chain: the last trusted proxy is then the client as far as we know.
    if (next.empty()) break;
    current = next;
  }
  return current;
}

std::string client_address(const http::Request& request, const std::vector<std::string>& trusted_proxies) {
  std::vector<std::string> forwarded_for;
  if (!trusted_proxies.empty()) {
    for (const auto& [name, value] : request.headers()) {
      // The length check comes first because std::equal reads as many characters of the
      // 15-character literal as `name` has.
      if (name.size() == 15 && std::equal(name.begin(), name.end(), "x-forwarded-for", [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
          })) {
        forwarded_for.push_back(value);
      }
    }
  }
  return client_address(request.remote_address(), forwarded_for, trusted_proxies);
}

}  // namespace vmr::service::api
