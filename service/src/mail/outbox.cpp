/*
 * Appends each code message to a file as one JSON line and reads them back by recipient. Both
 * methods lock mutex_, so a read through the same object never meets a line still being written.
 */
#include "mail/outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace vmr::service::mail {
namespace {

std::string text_member(const nlohmann::json& entry, const char* name) {
  auto it = entry.find(name);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

vmr::Status Outbox::deliver(const CodeMessage& message) {
  nlohmann::json line = {
      {"to", message.to}, {"purpose", message.purpose}, {"code", message.code}, {"sent_at", message.sent_at}};
  // Line breaks inside values are escaped, so a message stays on one line. Without `replace`, dump
  // would throw on invalid UTF-8.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::lock_guard lock(mutex_);
  // O_NOFOLLOW refuses a symbolic link at this path; the mode 0600 applies just when the file is
  // created.
  vmr::UniqueFd fd(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return vmr::errno_error(errno, "opening the outbox " + file_.string());
  std::size_t done = 0;
  // write may take just part of the text, so the loop goes on from `done`.
  while (done < text.size()) {
    ssize_t written = ::write(fd.get(), text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return vmr::errno_error(errno, "writing the outbox " + file_.string());
    done += static_cast<std::size_t>(written);
  }
  return vmr::Ok{};
}

vmr::Result<std::vector<CodeMessage>> Outbox::messages_to(std::string_view to) const {
  std::lock_guard lock(mutex_);
  std::vector<CodeMessage> found;
  std::error_code missing;
  if (!std::filesystem::exists(file_, missing)) return found;
  std::ifstream in(file_);
  if (!in) return vmr::Error{"cannot read the outbox " + file_.string()};
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions off, a bad line gives a discarded value, which is not an object and is
    // skipped.
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object() || text_member(entry, "to") != to) continue;
    found.push_back({text_member(entry, "to"), text_member(entry, "purpose"), text_member(entry, "code"),
                     text_member(entry, "sent_at")});
  }
  return found;
}

}  // namespace vmr::service::mail
