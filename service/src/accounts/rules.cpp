/*
 * Turns raw sign-in input into the form the rest of the service works with, or into a refusal with
 * a message for the user. The normalising functions trim first and then test, so limits apply to
 * what is kept; a password is tested as typed. The code holds no state and touches no database.
 */
#include "accounts/rules.h"

#include <algorithm>

#include "common/trim.h"

namespace vmr::service::accounts {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Takes unsigned char because plain char may be signed: a UTF-8 byte of 0x80 or above would then
// be negative and count as below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// local@domain.tld: one "@" with something before it, and a dot inside the domain with something on
// both sides; the same shape the registration screen checks before sending.
bool has_address_shape(std::string_view address) {
  std::size_t at = address.find('@');
  if (at == 0 || at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view domain = address.substr(at + 1);
  std::size_t dot = domain.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

}  // namespace

// Counts the bytes that aren't continuation bytes (10xxxxxx), so "密码" with its six bytes gives 2.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

http::Outcome<std::string> normalize_email(std::string_view raw) {
  std::string_view address = common::trim(raw);
  if (address.empty()) return http::bad_request("请填写邮箱");
  if (address.size() > kMaxEmailLength) return http::bad_request("邮箱地址不能超过 254 个字符");
  bool clean = std::none_of(address.begin(), address.end(),
                            [](char c) { return is_space(c) || is_control(static_cast<unsigned char>(c)); });
  if (!clean || !has_address_shape(address)) return http::bad_request("邮箱格式不正确");
  std::string lowered(address);
  // Maps A to Z only, whatever the locale, and leaves non-ASCII bytes as they are.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lowered;
}

http::Outcome<std::string> check_new_password(std::string_view password) {
  // The minimum counts characters, the maximum bytes: eight three-byte characters make 24 bytes
  // and pass, 25 make 75 and are refused.
  if (utf8_length(password) < kMinPasswordCharacters) return http::bad_request("密码至少 8 位");
  if (password.size() > kMaxPasswordBytes) return http::bad_request("密码不能超过 72 个 UTF-8 字节");
  return std::string(password);
}

http::Outcome<std::string> normalize_full_name(std::string_view raw) {
  std::string_view name = common::trim(raw);
  if (name.empty()) return http::bad_request("请填写名称");
  if (utf8_length(name) > kMaxNameCharacters) return http::bad_request("名称不能超过 255 个字符");
  return std::string(name);
}

http::Outcome<std::string> normalize_code(std::string_view raw) {
  std::string_view code = common::trim(raw);
  if (code.empty()) return http::bad_request("请输入邮箱验证码");
  bool digits = code.size() == kCodeDigits &&
                std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return http::bad_request("验证码应为 6 位数字");
  // Kept as text, so leading zeros survive: "004217" doesn't become 4217.
  return std::string(code);
}

std::optional<ClientKind> parse_client(std::string_view name) {
  if (name == "desktop") return ClientKind::desktop;
  if (name == "web") return ClientKind::web;
  if (name == "word-addin") return ClientKind::word_addin;
  return std::nullopt;
}

std::string_view client_name(ClientKind kind) {
  switch (kind) {
    case ClientKind::desktop:
      return "desktop";
    case ClientKind::web:
      return "web";
    case ClientKind::word_addin:
      return "word-addin";
  }
  // Reached only by a value outside the enumeration.
  return "desktop";
}

}  // namespace vmr::service::accounts
