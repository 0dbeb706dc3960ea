// The outbox: code messages kept in a file instead of being mailed, when no SMTP server is set.
//
// Each message is one JSON line {"to", "purpose", "code", "sent_at"} appended to the file, which is
// created readable by its owner only (it holds live codes). Messages never go to the log.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "mail/mailer.h"

namespace vmr::service::mail {

class Outbox final : public Mailer {
 public:
  explicit Outbox(std::filesystem::path file) : file_(std::move(file)) {}

  // Appends the message as one line. Thread-safe.
  vmr::Status deliver(const CodeMessage& message) override;
  // The messages addressed to `to` (compared exactly), oldest first. A missing file holds none;
  // lines that do not parse are skipped.
  vmr::Result<std::vector<CodeMessage>> messages_to(std::string_view to) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace vmr::service::mail
