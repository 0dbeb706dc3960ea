// The running service, assembled: data directory, database, accounts, mail, API routes and HTTP
// server.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/accounts.h"
#include "ai/engine.h"
#include "api/context.h"
#include "app/options.h"
#include "common/clock.h"
#include "core/result.h"
#include "db/database.h"
#include "http/router.h"
#include "http/server.h"
#include "http/shutdown_signal.h"
#include "imports/rename_batches.h"
#include "library/library.h"
#include "mail/delivery_queue.h"
#include "mail/mailer.h"
#include "mail/outbox.h"
#include "membership/allowance.h"
#include "security/password_hasher.h"
#include "translation/jobs.h"

namespace vmr::service::app {

class Service {
  // Only start() can make a Service: the constructor needs this private key.
  struct Key {
    explicit Key() = default;
  };

 public:
  // Extra routes for tests, added after the API's own.
  using ExtraRoutes = std::function<void(http::Router&)>;

  // What tests may replace.
  struct Seams {
    ExtraRoutes extra_routes;
    // The system clock when null.
    std::shared_ptr<const common::Clock> clock;
    // Interactive argon2id limits when unset.
    std::optional<security::PasswordCost> password_cost;
  };

  // Prepares the data directory, opens and migrates the database, loads (or creates) the token
  // secret, seeds the demo account when asked, builds the routes and binds the listening socket.
  // Connections are accepted (queued) from here on; run() serves them.
  static vmr::Result<std::unique_ptr<Service>> start(const Options& options, Seams seams = {});

  // The parts start() prepares, handed to the constructor.
  struct Parts {
    std::shared_ptr<const common::Clock> clock;
    std::unique_ptr<db::Database> database;
    std::unique_ptr<security::PasswordHasher> passwords;
    std::unique_ptr<mail::Mailer> mailer;
    const mail::Outbox* outbox = nullptr;  // the mailer, when it is the outbox file
    // Before the accounts that use it, after the database its failure handlers write to.
    std::unique_ptr<mail::DeliveryQueue> mail_queue;
    std::unique_ptr<accounts::Accounts> accounts;
    std::unique_ptr<library::Library> library;
    // After the library it renames papers of.
    std::unique_ptr<imports::RenameBatches> rename_batches;
    std::unique_ptr<membership::Allowance> allowance;
    // Before the engine whose runner carries its jobs, so that the runner stops first.
    std::unique_ptr<translation::TranslationJobs> translations;
    // After everything its tasks use, so that it stops first.
    std::unique_ptr<ai::AiEngine> ai;
  };

  Service(Key, const Options& options, Parts parts);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const { return port_; }
  // "http://HOST:PORT" (IPv6 addresses in brackets).
  std::string origin() const;
  const http::StaticSite& site() const { return site_; }
  accounts::Accounts& accounts() { return *parts_.accounts; }
  library::Library& library() { return *parts_.library; }
  ai::AiEngine& ai() { return *parts_.ai; }
  security::PasswordHasher& passwords() { return *parts_.passwords; }
  // Returns once the code mail queued so far has been handed to the mailer.
  void wait_for_mail() { parts_.mail_queue->wait_idle(); }
  // With --seed-demo: the demo account, with its password only when start() created it or gave it a
  // new one (--reset-demo-password); the password is then also in demo_credentials_path(data dir).
  const std::optional<accounts::DemoAccount>& demo_account() const { return demo_; }

  // Serves until stop(); blocks the calling thread.
  vmr::Status run() { return server_->run(); }
  // Thread-safe; ends run() and waits for it to return.
  void stop() { server_->stop(); }

 private:
  Options options_;
  http::ShutdownSignal shutdown_;
  Parts parts_;
  api::ApiContext context_;
  http::StaticSite site_;
  std::unique_ptr<http::Server> server_;
  std::optional<accounts::DemoAccount> demo_;
  int port_ = 0;
};

// The files the service keeps inside the data directory.
inline constexpr const char* kDatabaseFileName = "vellumora.db";
inline constexpr const char* kSecretKeyFileName = "token-hash.key";
inline constexpr const char* kOutboxFileName = "outbox.jsonl";

}  // namespace vmr::service::app
