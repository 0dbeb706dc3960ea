/*
 * Wraps libcurl's URL handle in a value type that owns it. parse() and resolve() each build a new
 * handle and return it only if curl accepts the text; the getters then ask that handle for one
 * part at a time and copy it into a std::string.
 */
#include "url/url.h"

#include <curl/curl.h>

#include <cstdlib>

namespace vmr {
namespace {

// Schemes curl itself does not speak (mailto:, vellumora:) still parse; callers reject them by
// name with their own message.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

Error url_error(CURLUcode code) { return Error{curl_url_strerror(code)}; }

}  // namespace

void Url::Deleter::operator()(Curl_URL* handle) const { curl_url_cleanup(handle); }

Result<Url> Url::parse(std::string_view text) {
  Url url(curl_url());
  if (!url.handle_) return Error{"out of memory"};
  const std::string owned(text);
  if (owned.size() != std::char_traits<char>::length(owned.c_str())) return Error{"URL contains a NUL byte"};
  if (auto rc = curl_url_set(url.handle_.get(), CURLUPART_URL, owned.c_str(), kParseFlags); rc != CURLUE_OK)
    return url_error(rc);
  return url;
}

Result<Url> Url::resolve(std::string_view reference) const {
  // Setting a URL on a handle that already holds one resolves it against that one. Working on a
  // duplicate leaves this object unchanged.
  Url url(curl_url_dup(handle_.get()));
  if (!url.handle_) return Error{"out of memory"};
  const std::string owned(reference);
  if (auto rc = curl_url_set(url.handle_.get(), CURLUPART_URL, owned.c_str(), kParseFlags); rc != CURLUE_OK)
    return url_error(rc);
  return url;
}

// A part that is absent or cannot be read gives an empty string. curl allocates the text, so it is
// copied and then released with curl_free.
std::string Url::part(int which, unsigned flags) const {
  char* out = nullptr;
  if (curl_url_get(handle_.get(), static_cast<CURLUPart>(which), &out, flags) != CURLUE_OK) return {};
  std::string text(out);
  curl_free(out);
  return text;
}

std::string Url::scheme() const { return part(CURLUPART_SCHEME); }
std::string Url::host() const { return part(CURLUPART_HOST); }
std::string Url::user() const { return part(CURLUPART_USER); }
std::string Url::password() const { return part(CURLUPART_PASSWORD); }
std::string Url::path() const { return part(CURLUPART_PATH); }
std::string Url::normalized() const { return part(CURLUPART_URL); }

std::optional<std::string> Url::query() const {
  char* out = nullptr;
  // Asks curl directly, because part() returns an empty string on failure and could not express
  // nullopt.
  if (curl_url_get(handle_.get(), CURLUPART_QUERY, &out, 0) != CURLUE_OK) return std::nullopt;
  std::string text(out);
  curl_free(out);
  return text;
}

int Url::port() const {
  // The flag fills in the scheme's default, so https without a port gives 443; a scheme with no
  // known port gives -1.
  const std::string text = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (text.empty()) return -1;
  return std::atoi(text.c_str());
}

std::string Url::origin() const {
  std::string text = scheme() + "://" + host();
  if (const std::string explicit_port = part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); !explicit_port.empty())
    text += ":" + explicit_port;
  return text;
}

}  // namespace vmr
