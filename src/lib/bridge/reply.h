// One answer to one bridge call: a value or an error text, sent exactly once.
//
// A reply may be kept and answered later (the HTTP facility answers when data arrives). If the last
// reference goes away unanswered, the page still gets an error rather than a promise that never
// settles.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace vmr {

class Reply {
 public:
  virtual ~Reply() = default;

  // The first answer wins; later ones are ignored.
  void ok(const nlohmann::json& value) {
    if (!sent_) send_value(value);
    sent_ = true;
  }
  void fail(const std::string& message) {
    if (!sent_) send_error(message);
    sent_ = true;
  }
  bool sent() const { return sent_; }

 protected:
  virtual void send_value(const nlohmann::json& value) = 0;
  virtual void send_error(const std::string& message) = 0;

 private:
  bool sent_ = false;
};

using ReplyPtr = std::shared_ptr<Reply>;

// Subclasses call this from their destructor so an unanswered call still settles.
#define VMR_REPLY_SETTLE_ON_DESTROY()                                 \
  do {                                                                \
    if (!sent()) fail("the host dropped the call without an answer"); \
  } while (false)

}  // namespace vmr
