// The text of a code e-mail, as an SMTP server is handed it (RFC 5322 with a MIME UTF-8 body).
#pragma once

#include <cstdint>
#include <string>

#include "mail/mailer.h"

namespace vmr::service::mail {

// Headers and body with CRLF line ends. Subject and body are Chinese, so the subject is an RFC 2047
// encoded word and the body base64. `from` and `message.to` must be addresses already checked to
// hold no white space or control characters (they go into headers as they are).
std::string compose_code_message(const CodeMessage& message, const std::string& from,
                                 std::int64_t unix_seconds, const std::string& message_id);

}  // namespace vmr::service::mail
