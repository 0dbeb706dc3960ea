// Delivery of e-mail codes: the one thing the service sends by mail.
#pragma once

#include <string>

#include "core/result.h"

namespace vmr::service::mail {

// What a code message says. `purpose` is "register" or "reset_password"; `sent_at` an ISO time stamp.
struct CodeMessage {
  std::string to;
  std::string purpose;
  std::string code;
  std::string sent_at;
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Hands the message on for delivery; an error when it could not be (the caller then forgets the
  // code, so the user may ask again at once). May block on the network: never call it while
  // holding the database. Thread-safe.
  virtual vmr::Status deliver(const CodeMessage& message) = 0;
};

}  // namespace vmr::service::mail
