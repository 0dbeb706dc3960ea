// What the API modules get to work with: the shared parts of the running service.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/accounts.h"
#include "accounts/user.h"
#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "http/request.h"
#include "http/shutdown_signal.h"
#include "mail/delivery_queue.h"
#include "mail/outbox.h"

namespace vmr::service::library {
class Library;
}
namespace vmr::service::imports {
class RenameBatches;
}
namespace vmr::service::membership {
class Allowance;
}
namespace vmr::service::ai {
class AiEngine;
}
namespace vmr::service::translation {
class TranslationJobs;
}

namespace vmr::service::api {

struct ApiContext {
  db::Database& database;
  // Raised when the service stops; long-running answers (streams) end early when it is.
  const http::ShutdownSignal& shutdown;
  accounts::Accounts& accounts;
  // The outbox that GET /api/_dev/outbox reads; set only with --dev-outbox.
  const mail::Outbox* dev_outbox = nullptr;
  // Serve the /api/_test/ endpoints that end-to-end tests drive.
  bool test_endpoints = false;
  // The service's time, which tests move.
  const common::Clock& clock;
  // Groups, papers and their stored files; set by the service, which owns it.
  library::Library* library = nullptr;
  // Rename batches of uploaded papers; set by the service, which owns it.
  imports::RenameBatches* rename_batches = nullptr;
  // Reverse proxies whose X-Forwarded-For names the client (see client_address.h).
  std::vector<std::string> trusted_proxies{};
  // The queue that code mail leaves through; GET /api/_dev/outbox waits for it to empty.
  mail::DeliveryQueue* mail_queue = nullptr;
  // The website build the service serves (the Word task pane and its CSL data live under it) and the
  // data directory (published releases).
  std::filesystem::path web_root{};
  std::filesystem::path data_dir{};
  // The metered AI allowance; set by the service, which owns it.
  membership::Allowance* allowance = nullptr;
  // The AI engine; set by the service, which owns it.
  ai::AiEngine* ai = nullptr;
  // Full-text translation jobs; set by the service, which owns it.
  translation::TranslationJobs* translations = nullptr;

  // The caller, from the access token in "Authorization: Bearer <token>". Every endpoint that acts
  // for a user starts with it, so all of them check the caller the same way: 401 with a detail (and
  // "WWW-Authenticate: Bearer") when the header is missing or malformed, or the token is unknown,
  // expired or of an ended sign-in. Cookies never authenticate here.
  http::Outcome<accounts::User> require_user(const http::Request& request) const;
};

}  // namespace vmr::service::api
