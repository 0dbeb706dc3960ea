// The host's one URL parser: libcurl's URL API, wrapped once. Nothing in the host splits URLs by
// hand; scope checks and link checks read the parts from here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

struct Curl_URL;

namespace vmr {

class Url {
 public:
  // Parses an absolute URL. Any scheme is accepted syntactically (callers decide which they allow);
  // text that is not an absolute URL (a bare word, a relative path, spaces) is an error.
  static Result<Url> parse(std::string_view text);

  // Resolves `reference` (absolute or relative, as in a Location header) against this URL.
  Result<Url> resolve(std::string_view reference) const;

  std::string scheme() const;  // lower case
  std::string host() const;    // as written; IPv6 hosts keep their brackets
  int port() const;            // explicit port, else the scheme's default, else -1
  std::string user() const;    // empty when absent
  std::string password() const;
  std::string path() const;
  std::optional<std::string> query() const;  // nullopt when there is no '?'

  // The parser's normalised form of the whole URL.
  std::string normalized() const;

  // "scheme://host[:port]" with the port written only when it is not the scheme's default.
  std::string origin() const;

 private:
  struct Deleter {
    void operator()(Curl_URL* handle) const;
  };
  explicit Url(Curl_URL* handle) : handle_(handle) {}
  std::string part(int which, unsigned flags = 0) const;

  std::unique_ptr<Curl_URL, Deleter> handle_;
};

}  // namespace vmr
