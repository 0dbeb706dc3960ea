/*
 * Builds the full mail as one string: headers first, then a blank line and the body in base64
 * lines. The purpose picks the Chinese wording of subject and body, and any purpose other than
 * "reset_password" gets the registration text.
 */
#include "mail/message_text.h"

#include <sodium.h>

#include <cstdio>
#include <ctime>

namespace vmr::service::mail {
namespace {

// MIME allows at most 76 characters in a base64 line.
constexpr std::size_t kBase64LineLength = 76;

std::string base64(std::string_view data) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(data.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), kVariant);
  // sodium_base64_ENCODED_LEN counts the terminating NUL, so the string is cut there.
  text.resize(text.find('\0'));
  return text;
}

std::string rfc5322_date(std::int64_t unix_seconds) {
  std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  // Day and month names must be English whatever the locale, so they are not left to strftime.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  // gmtime_r gives UTC, hence the fixed +0000; tm_year counts from 1900. For 0 seconds the text is
  // "Thu, 01 Jan 1970 00:00:00 +0000".
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[parts.tm_wday],
                parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                parts.tm_sec);
  return text;
}

std::string subject_for(const std::string& purpose) {
  return purpose == "reset_password" ? "Vellumora 密码重置验证码" : "Vellumora 注册验证码";
}

std::string body_for(const CodeMessage& message) {
  std::string action = message.purpose == "reset_password" ? "重置密码" : "注册账号";
  return "你好：\r\n\r\n你正在" + action + "，验证码是：" + message.code +
         "\r\n\r\n验证码 10 分钟内有效。如果这不是你本人的操作，请忽略这封邮件。\r\n\r\nVellumora\r\n";
}

}  // namespace

std::string compose_code_message(const CodeMessage& message, const std::string& from,
                                 std::int64_t unix_seconds, const std::string& message_id) {
  std::string text;
  text += "Date: " + rfc5322_date(unix_seconds) + "\r\n";
  text += "From: Vellumora <" + from + ">\r\n";
  text += "To: <" + message.to + ">\r\n";
  // The longer subject has 31 bytes, so 44 base64 characters and 56 with the markers, within the
  // 75 that RFC 2047 allows one encoded word.
  text += "Subject: =?UTF-8?B?" + base64(subject_for(message.purpose)) + "?=\r\n";
  text += "Message-ID: <" + message_id + ">\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: base64\r\n";
  text += "\r\n";
  std::string body = base64(body_for(message));
  for (std::size_t at = 0; at < body.size(); at += kBase64LineLength) {
    // substr stops at the end of the string, so the last line may be shorter.
    text += body.substr(at, kBase64LineLength) + "\r\n";
  }
  return text;
}

}  // namespace vmr::service::mail
