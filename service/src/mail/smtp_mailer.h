// Delivery of code messages through an SMTP server, with libcurl.
//
// The connection is always encrypted: smtps:// uses TLS from the start, smtp:// must upgrade with
// STARTTLS or the delivery fails; the server's certificate is verified. Credentials come from the
// environment (VELLUMORA_SMTP_USER, VELLUMORA_SMTP_PASSWORD) and appear in no message or log.
#pragma once

#include <optional>
#include <string>

#include "common/clock.h"
#include "mail/mailer.h"

namespace vmr::service::mail {

struct SmtpSettings {
  std::string url;   // smtps://host:port or smtp://host:port
  std::string from;  // the sender address
  std::optional<std::string> user;
  std::optional<std::string> password;
};

class SmtpMailer final : public Mailer {
 public:
  // `clock` must outlive the mailer. Initialises libcurl once per process.
  SmtpMailer(SmtpSettings settings, const common::Clock& clock);

  // Sends one message and waits for the server's answer (30 s at most). Thread-safe.
  vmr::Status deliver(const CodeMessage& message) override;

 private:
  SmtpSettings settings_;
  const common::Clock& clock_;
};

}  // namespace vmr::service::mail
