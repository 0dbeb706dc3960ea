/*
 * Sends each code message through a libcurl handle of its own. The constructor sets up libcurl's
 * global state; deliver() then composes the text, gives libcurl pointers to its own locals and
 * blocks in curl_easy_perform() while read_upload() hands the text out in pieces. No handle or
 * connection is kept between calls, so concurrent calls share just the settings and the clock.
 */
#include "mail/smtp_mailer.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "mail/message_text.h"
#include "security/random.h"

namespace vmr::service::mail {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTotalTimeoutSeconds = 30;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The message as libcurl reads it, piece by piece.
struct Upload {
  std::string text;
  std::size_t offset = 0;
};

// Copies the next piece, at most size * count bytes, and moves the offset past it. Once the text
// is used up it returns 0, which libcurl takes as the end of the upload: 100 bytes read through a
// 64-byte buffer give 64, 36, then 0.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t wanted = size * count;
  std::size_t left = upload->text.size() - upload->offset;
  std::size_t n = left < wanted ? left : wanted;
  std::memcpy(buffer, upload->text.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// The part after "@" of the sender, for message ids.
std::string domain_of(const std::string& address) {
  // Searches from the end because a quoted local part may itself contain an "@".
  std::size_t at = address.rfind('@');
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

}  // namespace

SmtpMailer::SmtpMailer(SmtpSettings settings, const common::Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

vmr::Status SmtpMailer::deliver(const CodeMessage& message) {
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return vmr::Error{"SMTP: libcurl could not start a transfer"};
  // libcurl copies the string into the list node, so the temporary may go, but CURLOPT_MAIL_RCPT
  // stores only the list pointer: the list must live until the transfer is over. The same holds
  // for `upload` and `error` below.
  std::unique_ptr<curl_slist, ListDeleter> recipients(
      curl_slist_append(nullptr, ("<" + message.to + ">").c_str()));
  std::string message_id = security::random_token() + "@" + domain_of(settings_.from);
  Upload upload{compose_code_message(message, settings_.from, clock_.unix_seconds(), message_id)};
  std::string sender = "<" + settings_.from + ">";
  char error[CURL_ERROR_SIZE] = {};

  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.text.size()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
  // Worker threads must not receive the SIGALRM libcurl's resolver timeouts use otherwise.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  if (settings_.user) curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user->c_str());
  if (settings_.password) curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password->c_str());

  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every failure; when it is still empty, the general text
    // for the code is used.
    std::string reason = error[0] != '\0' ? error : curl_easy_strerror(code);
    return vmr::Error{"SMTP delivery failed: " + reason};
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::mail
