/*
 * Assembles the service from its options and takes it down again. start() prepares the data
 * directory, make_parts() builds the long-lived parts from the database up to the translation
 * jobs, and the Service then owns them while the API context refers to them. Demo seeding and the
 * start settings work on the finished parts, before the routes are added and the socket is bound.
 * Later parts are given references to earlier ones, so the order of construction matters. A step
 * that fails ends the start with its error, and the owners release what was built so far.
 */
#include "app/service.h"

#include <algorithm>
#include <chrono>

#include "api/routes.h"
#include "app/data_dir.h"
#include "app/demo_credentials.h"
#include "library/demo_library.h"
#include "mail/smtp_mailer.h"
#include "releases/releases.h"
#include "security/keyed_hash.h"
#include "security/random.h"
#include "security/secret_key.h"
#include "shell/start_settings.h"

namespace vmr::service::app {
namespace {

// Code messages waiting for the mail server; beyond this, sending a code answers 503.
constexpr std::size_t kMailQueueCapacity = 1000;
// Reading the whole text of a long paper takes longer than reading its metadata.
constexpr std::chrono::milliseconds kPaperTextTime{60'000};
constexpr std::uint64_t kPaperTextMemory = 1024ull * 1024 * 1024;
// The layout analysis of a paper for translation also renders its figures.
constexpr std::chrono::milliseconds kPaperLayoutTime{120'000};
constexpr std::uint64_t kPaperLayoutMemory = 1536ull * 1024 * 1024;

accounts::AccountSettings account_settings(const Options& options) {
  accounts::AccountSettings settings;
  settings.require_registration_code = options.require_registration_code;
  settings.password_reset = options.password_reset;
  settings.throttling = options.throttling;
  return settings;
}

// Everything start() builds before the server: fails with the first part that cannot be made.
vmr::Result<Service::Parts> make_parts(const Options& options, const Service::Seams& seams) {
  // The parts receive references to the objects behind these pointers, not to the pointers
  // themselves. Moving Parts into the Service therefore leaves the references valid.
  Service::Parts parts;
  parts.clock = seams.clock ? seams.clock : std::make_shared<common::SystemClock>();
  // libsodium has to be initialised before other calls into it, so this comes ahead of the secret
  // key and the password hasher.
  if (vmr::Status sodium = security::init_sodium(); !sodium) return sodium.error();
  vmr::Result<std::unique_ptr<db::Database>> database =
      db::Database::open(options.data_dir / kDatabaseFileName);
  if (!database) return database.error();
  parts.database = std::move(database).value();
  vmr::Result<security::SecretKey> key =
      security::SecretKey::load_or_create(options.data_dir / kSecretKeyFileName);
  if (!key) return key.error();
  vmr::Result<std::unique_ptr<security::PasswordHasher>> passwords = security::PasswordHasher::create(
      seams.password_cost.value_or(security::PasswordCost::interactive()), options.password_queue);
  if (!passwords) return passwords.error();
  parts.passwords = std::move(passwords).value();

  if (options.smtp) {
    parts.mailer = std::make_unique<mail::SmtpMailer>(*options.smtp, *parts.clock);
  } else {
    auto outbox = std::make_unique<mail::Outbox>(options.data_dir / kOutboxFileName);
    // The raw pointer is taken before ownership moves to parts.mailer; the object itself stays
    // where it is. Without --dev-outbox, or with SMTP, parts.outbox stays null.
    if (options.dev_outbox) parts.outbox = outbox.get();
    parts.mailer = std::move(outbox);
  }
  parts.mail_queue = std::make_unique<mail::DeliveryQueue>(*parts.mailer, kMailQueueCapacity);
  parts.accounts = std::make_unique<accounts::Accounts>(
      *parts.database, *parts.clock, security::KeyedHasher(std::move(key).value()), *parts.passwords,
      *parts.mail_queue, account_settings(options));
  vmr::Result<std::unique_ptr<library::Library>> library =
      library::Library::open(*parts.database, *parts.clock, options.data_dir, options.pdf);
  if (!library) return library.error();
  parts.library = std::move(library).value();
  parts.rename_batches =
      std::make_unique<imports::RenameBatches>(*parts.database, *parts.clock, *parts.library, options.rename);
  // The refund runs before the AI engine exists, so no task of this process can have a hold open
  // yet that would be given back by mistake.
  parts.allowance = std::make_unique<membership::Allowance>(*parts.database, *parts.clock);
  // Holds still open were taken by AI tasks of a process that stopped before they ended.
  vmr::Result<int> refunded = parts.allowance->refund_abandoned("服务重启，任务中断，额度已退回");
  if (!refunded) return vmr::Error{"refunding interrupted AI tasks: " + refunded.error().message};
  // Reading full text gets at least 60 seconds and 1024 MiB, and a larger configured limit wins.
  // With the defaults of 5 seconds and 512 MiB both floors apply; --pdf-time-limit 90 gives 90
  // seconds. options.pdf itself is unchanged, so the library keeps the configured limits.
  library::PdfBudget text_budget = options.pdf;
  text_budget.time = std::max(text_budget.time, kPaperTextTime);
  text_budget.memory_bytes = std::max(text_budget.memory_bytes, kPaperTextMemory);
  parts.ai = std::make_unique<ai::AiEngine>(
      *parts.database, *parts.clock, *parts.allowance,
      std::make_unique<ai::PaperTexts>(*parts.database, *parts.clock, parts.library->files(), text_budget),
      tasks::RunnerLimits{}, options.ai);
  vmr::Result<int> interrupted = parts.ai->interrupt_abandoned();
  if (!interrupted) return vmr::Error{"marking interrupted AI tasks: " + interrupted.error().message};
  // Starts from the raised text budget and raises it again, to at least 120 seconds and 1536 MiB.
  // A configured limit of 200 seconds passes through both steps unchanged.
  library::PdfBudget layout_budget = text_budget;
  layout_budget.time = std::max(layout_budget.time, kPaperLayoutTime);
  layout_budget.memory_bytes = std::max(layout_budget.memory_bytes, kPaperLayoutMemory);
  // Built after the engine because it takes a reference to it, although Parts declares it earlier
  // for the sake of destruction order.
  parts.translations = std::make_unique<translation::TranslationJobs>(
      *parts.database, *parts.clock, *parts.ai, parts.library->files(), layout_budget,
      options.data_dir / "translations");
  vmr::Result<int> cut = parts.translations->interrupt_abandoned();
  if (!cut) return vmr::Error{"marking interrupted translation jobs: " + cut.error().message};
  return parts;
}

}  // namespace

// Members are initialised in the order the class declares them, so parts_ must stay declared
// before context_, which is built from the objects it owns. The parameter parts has been moved
// from by then; use parts_ in the body.
Service::Service(Key, const Options& options, Parts parts)
    : options_(options),
      parts_(std::move(parts)),
      context_{*parts_.database,       shutdown_,    *parts_.accounts, parts_.outbox,
               options.test_endpoints, *parts_.clock},
      site_(options.web_root) {
  context_.library = parts_.library.get();
  context_.rename_batches = parts_.rename_batches.get();
  context_.trusted_proxies = options.trusted_proxies;
  context_.mail_queue = parts_.mail_queue.get();
  // The handler captures the shared pointer, so the release store lives as long as the mounted
  // handler does.
  auto releases = std::make_shared<const releases::ReleaseStore>(options.data_dir / "releases");
  site_.mount(std::string(releases::kPathPrefix),
              [releases](std::string_view path) { return releases->serve(path); });
  context_.web_root = options.web_root;
  context_.data_dir = options.data_dir;
  context_.allowance = parts_.allowance.get();
  context_.ai = parts_.ai.get();
  context_.translations = parts_.translations.get();
}

vmr::Result<std::unique_ptr<Service>> Service::start(const Options& options, Seams seams) {
  // Comes first because the database, the key and the outbox file are all placed in this
  // directory.
  if (vmr::Status prepared = prepare_data_dir(options.data_dir); !prepared) return prepared.error();
  vmr::Result<Parts> parts = make_parts(options, seams);
  if (!parts) return parts.error();

  auto service = std::make_unique<Service>(Key{}, options, std::move(parts).value());
  if (options.seed_demo) {
    vmr::Result<accounts::DemoAccount> demo = service->accounts().ensure_demo_account();
    if (!demo) return vmr::Error{"creating the demo account: " + demo.error().message};
    // ensure_demo_account() returns a password just for an account it has created. A reset is
    // therefore done for an account that already existed, and a new account keeps its first
    // password.
    if (options.reset_demo_password && !demo.value().password) {
      demo = service->accounts().reset_demo_password();
      if (!demo) return vmr::Error{"resetting the demo password: " + demo.error().message};
    }
    // The password is written to the credentials file before demo is moved into demo_ below. An
    // existing account that was not reset has no password here, so the file is not rewritten.
    if (demo.value().password) {
      vmr::Status kept =
          write_demo_credentials(options.data_dir, {demo.value().email, *demo.value().password});
      if (!kept) return vmr::Error{"keeping the demo password: " + kept.error().message};
    }
    service->demo_ = std::move(demo).value();
    vmr::Status seeded =
        library::seed_demo_library(*service->parts_.library, *service->parts_.database, accounts::kDemoEmail);
    if (!seeded) return vmr::Error{"creating the demo library: " + seeded.error().message};
  }
  // After the demo account, so that --admin-email can name it.
  if (vmr::Status applied = shell::apply_start_settings(*service->parts_.database, options.shell,
                                                        service->parts_.clock->unix_seconds());
      !applied) {
    return applied.error();
  }
  // The Service is already on the heap, so context_, site_ and shutdown_ keep their addresses when
  // start() returns the pointer.
  http::Router router;
  api::add_api_routes(router, service->context_);
  if (seams.extra_routes) seams.extra_routes(router);
  service->server_ =
      std::make_unique<http::Server>(std::move(router), service->site_, service->shutdown_, options.limits);

  // Binding comes last, so no connection can queue before the database, accounts and routes are
  // ready. With port 0 the system picks a port, and port_ keeps the one actually bound for
  // origin().
  vmr::Result<int> port = service->server_->bind(options.host, options.port);
  if (!port) return port.error();
  service->port_ = port.value();
  return service;
}

Service::~Service() {
  // The server goes first: its workers may still be using the database.
  if (server_) server_->stop();
  server_.reset();
}

std::string Service::origin() const {
  bool ipv6 = options_.host.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + options_.host + "]" : options_.host;
  return "http://" + host + ":" + std::to_string(port_);
}

}  // namespace vmr::service::app
