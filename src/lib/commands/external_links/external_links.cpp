#include "commands/external_links/external_links.h"

#include <array>
#include <optional>

#include "url/url.h"

namespace vmr::external_links {
namespace {

constexpr std::string_view kInvalidLink = "链接格式无效";
constexpr std::string_view kUntrustedLink = "只允许打开可信的 HTTPS 链接";
constexpr std::string_view kCredentialsInLink = "链接中不允许包含登录凭据";
constexpr std::string_view kOpenFailed = "打开链接失败";
constexpr std::string_view kInvalidStoreLink = "扩展商店链接格式无效";
constexpr std::string_view kUntrustedStoreLink = "只允许打开可信的 HTTPS 扩展商店链接";
constexpr std::string_view kStoreMismatch = "浏览器与扩展商店链接不匹配";

// Plain HTTP is allowed only to this machine, for a local service during development.
constexpr std::array<std::string_view, 3> kLoopbackHosts = {"localhost", "127.0.0.1", "[::1]"};

struct StoreRow {
  std::string_view browser;       // the `browser` argument, matched case-sensitively
  std::string_view application;   // the browser's application identifier
  std::string_view display_name;  // for the "not installed" message
};

constexpr StoreRow kChromeRow{"chrome", "com.google.Chrome", "Google Chrome"};
constexpr StoreRow kEdgeRow{"edge", "com.microsoft.edgemac", "Microsoft Edge"};

Error error(std::string_view message) { return Error{std::string(message)}; }

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_loopback_host(const Url& url) {
  // Host names are case-insensitive; the parser keeps them as written.
  const std::string host = ascii_lower(url.host());
  for (const std::string_view loopback : kLoopbackHosts)
    if (host == loopback) return true;
  return false;
}

bool has_credentials(const Url& url) { return !url.user().empty() || !url.password().empty(); }

std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::optional<StoreRow> matching_store(const StoreAddresses& stores, std::string_view browser,
                                       const std::string& address) {
  if (browser == kEdgeRow.browser && address == stores.edge) return kEdgeRow;
  if (browser == kChromeRow.browser && address == stores.chrome) return kChromeRow;
  return std::nullopt;
}

std::string not_installed_message(const StoreRow& row) {
  return "未检测到 " + std::string(row.display_name) + "，请先安装浏览器后重试。";
}

// The scheme `text` starts with (a letter, then letters, digits, '+', '-' or '.', then ':'), in lower
// case; empty when it has none.
std::string scheme_of(std::string_view text) {
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos || !is_alpha(text.front())) return {};
  for (const char c : text.substr(1, colon - 1))
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  return ascii_lower(std::string(text.substr(0, colon)));
}

Result<std::string> checked_link(std::string_view url) {
  auto parsed = Url::parse(url);
  // "mailto:", "javascript:" and "data:" have no "//" part and fail the parser, yet they are links
  // all the same: untrusted, not malformed. Only a web address can be malformed.
  if (!parsed) {
    const std::string scheme = scheme_of(url);
    const bool untrusted = !scheme.empty() && scheme != "https" && scheme != "http";
    return error(untrusted ? kUntrustedLink : kInvalidLink);
  }
  const Url& link = parsed.value();

  const std::string scheme = link.scheme();
  const bool trusted = scheme == "https" || (scheme == "http" && is_loopback_host(link));
  if (!trusted) return error(kUntrustedLink);
  if (has_credentials(link)) return error(kCredentialsInLink);
  // The tool gets the parser's normalised form, never the raw text, so what opens is what was
  // checked.
  return link.normalized();
}

}  // namespace

void open_external_url(Platform& platform, std::string_view url, std::function<void(Status)> done) {
  auto link = checked_link(url);
  if (!link) return done(link.error());
  platform.open_url(link.value(), [done = std::move(done)](Result<int> status) {
    if (!status) return done(status.error());
    done(status.value() == 0 ? Status(Ok{}) : Status(error(kOpenFailed)));
  });
}

Status open_browser_store(Platform& platform, const StoreAddresses& stores, std::string_view browser,
                          std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return error(kInvalidStoreLink);
  const Url& link = parsed.value();
  if (link.scheme() != "https" || has_credentials(link)) return error(kUntrustedStoreLink);

  const std::optional<StoreRow> row =
      matching_store(stores, browser, without_trailing_slashes(link.normalized()));
  if (!row) return error(kStoreMismatch);

  // The address was checked above to be exactly the store listing (up to trailing slashes).
  auto status = platform.open_url_in_browser(row->application, url);
  if (!status) return status.error();
  if (status.value() != 0) return Error{not_installed_message(*row)};
  return Ok{};
}

}  // namespace vmr::external_links
