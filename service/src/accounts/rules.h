// What the service accepts as an e-mail address, a password, a display name and a client kind.
// Every refusal is a 400 whose detail the sign-in screens show as it stands (in Chinese).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/problem.h"

namespace vmr::service::accounts {

inline constexpr std::size_t kMaxEmailLength = 254;  // the longest address SMTP can carry
inline constexpr std::size_t kMinPasswordCharacters = 8;
inline constexpr std::size_t kMaxPasswordBytes = 72;  // in UTF-8, the limit the account screens show
inline constexpr std::size_t kMaxNameCharacters = 255;
inline constexpr std::size_t kCodeDigits = 6;

// The address trimmed of surrounding white space and with ASCII letters in lower case, so that one
// mailbox is one account. Refused when longer than kMaxEmailLength bytes or not of the form
// local@domain.tld with no white space, control character or second "@".
http::Outcome<std::string> normalize_email(std::string_view raw);

// A new password: at least kMinPasswordCharacters characters and at most kMaxPasswordBytes bytes of
// UTF-8. Not trimmed: spaces are part of a password.
http::Outcome<std::string> check_new_password(std::string_view password);

// A display name: trimmed, then 1 to kMaxNameCharacters characters.
http::Outcome<std::string> normalize_full_name(std::string_view raw);

// An e-mail code, trimmed: exactly kCodeDigits decimal digits. Empty gives "请输入邮箱验证码".
http::Outcome<std::string> normalize_code(std::string_view raw);

enum class ClientKind { desktop, web, word_addin };

// "desktop", "web" or "word-addin".
std::optional<ClientKind> parse_client(std::string_view name);
std::string_view client_name(ClientKind kind);

// Characters (code points) in valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace vmr::service::accounts
