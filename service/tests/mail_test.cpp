// The text of a code e-mail as it goes to an SMTP server.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "mail/message_text.h"

namespace vmr::service::testing {
namespace {

// Decodes base64 that may be broken into lines. The input size is always room enough, since
// decoding shrinks the text. CR and LF are skipped, and the null end pointer makes any other stray
// character fail the call.
std::string decode_base64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.c_str(),
                              text.size(), "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  bytes.resize(length);
  return bytes;
}

TEST(CodeMessageText, CarriesTheCodeInAUtf8BodyWithEncodedHeaders) {
  // sodium_init returns 1 when the library was already initialised, so only a negative value is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  mail::CodeMessage message{"ana@example.com", "reset_password", "042917", "2026-02-02T02:40:00Z"};
  // The timestamp 1'770'000'000 is the moment that the Date header below spells out.
  std::string text =
      mail::compose_code_message(message, "noreply@vellumora.example", 1'770'000'000, "id@host");

  std::size_t split = text.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  // Keeps the CRLF of the last header, so that header can be matched with its line ending too.
  std::string headers = text.substr(0, split + 2);
  for (const char* line :
       {"Date: Mon, 02 Feb 2026 02:40:00 +0000\r\n", "From: Vellumora <noreply@vellumora.example>\r\n",
        "To: <ana@example.com>\r\n", "Message-ID: <id@host>\r\n",
        "Content-Type: text/plain; charset=UTF-8\r\n", "Content-Transfer-Encoding: base64\r\n"}) {
    EXPECT_NE(headers.find(line), std::string::npos) << line;
  }
  std::size_t subject = headers.find("Subject: =?UTF-8?B?");
  ASSERT_NE(subject, std::string::npos);
  // 19 is the length of "Subject: =?UTF-8?B?", so the encoded text starts here and runs up to the
  // next "?=".
  std::size_t encoded = subject + 19;
  EXPECT_EQ(decode_base64(headers.substr(encoded, headers.find("?=", encoded) - encoded)),
            "Vellumora 密码重置验证码");
  // Headers are plain ASCII, and no line of the body is longer than SMTP allows.
  for (char c : headers) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  std::string body = text.substr(split + 4);
  for (std::size_t at = 0, end; (end = body.find("\r\n", at)) != std::string::npos; at = end + 2) {
    EXPECT_LE(end - at, 76u);
  }
  // The code is looked for as text, so losing the leading zero of 042917 would fail.
  std::string decoded = decode_base64(body);
  EXPECT_NE(decoded.find("验证码是：042917"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("重置密码"), std::string::npos);
}

}  // namespace
}  // namespace vmr::service::testing
