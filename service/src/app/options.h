// The command line of vellumora-service:
//
//   vellumora-service [--data-dir DIR] [--port N] [--host ADDR] [--web-root DIR] [--test-endpoints]
//                     [--require-registration-code] [--no-password-reset] [--dev-outbox] [--seed-demo]
//                     [--reset-demo-password]
//                     [--smtp-url URL --smtp-from ADDR] [--announcement TEXT] [--maintenance]
//                     [--full-maintenance] [--admin-email ADDR] [--trusted-proxy ADDR]...
//                     [--password-queue N] [--pdf-time-limit SECONDS] [--pdf-memory-limit MIB]
//                     [--pdf-workers N] [--crossref-url URL] [--crossref-timeout SECONDS]
//                     [--ai-base-url URL --ai-model NAME[:vision]... [--ai-timeout SECONDS]]
//                     [connection limits]
//
// Options take their value as the next argument or after "=" (--port=0). SMTP credentials come from
// the environment (VELLUMORA_SMTP_USER, VELLUMORA_SMTP_PASSWORD), never from the command line, where
// other users of the machine could read them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "accounts/settings.h"
#include "ai/engine_settings.h"
#include "core/result.h"
#include "http/limits.h"
#include "imports/rename_batches.h"
#include "library/pdf_probe.h"
#include "mail/smtp_mailer.h"
#include "shell/start_settings.h"

namespace vmr::service::app {

struct Options {
  std::filesystem::path data_dir;
  std::string host = "127.0.0.1";
  int port = 8000;  // 0: any free port
  std::filesystem::path web_root;
  bool test_endpoints = false;
  // Registration needs an e-mail code.
  bool require_registration_code = false;
  // The password-reset flow is offered.
  bool password_reset = true;
  // Serve GET /api/_dev/outbox (codes are then read from the outbox file; not with SMTP).
  bool dev_outbox = false;
  // Create the demo account at start-up when it is missing, and its demo library where missing.
  bool seed_demo = false;
  // With seed_demo: give an existing demo account a new password (for a user who lost it).
  bool reset_demo_password = false;
  // Deliver codes by SMTP instead of the outbox file.
  std::optional<mail::SmtpSettings> smtp;
  // Reverse proxies whose X-Forwarded-For names the client (literal IP addresses; repeatable).
  std::vector<std::string> trusted_proxies;
  // How many password hashes may wait while the concurrent ones run; more are refused with 429.
  std::size_t password_queue = 16;
  // Limits of sign-in failures and e-mail codes; tests change them, the defaults serve everyone else.
  accounts::Throttling throttling;
  // Applied to the database at start: the general announcement (set as a whole when any of
  // --announcement, --maintenance, --full-maintenance is given) and --admin-email.
  shell::StartSettings shell;
  // How uploaded PDFs are read: the probe beside the executable, and its limits per file.
  library::PdfBudget pdf;
  // Rename batches: the Crossref-compatible endpoint that checks metadata (none by default) and how
  // long one lookup may take.
  imports::RenameSettings rename;
  // The AI engine: the OpenAI-compatible provider, if any (see app/ai_options.h).
  ai::EngineSettings ai;
  // Bounds on connections, headers, deadlines and streams (see app/server_options.h).
  http::ServerLimits limits;
};

struct ShowHelp {};

using Command = std::variant<Options, ShowHelp>;

// What the defaults are derived from.
struct Environment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::filesystem::path executable_dir;
  std::optional<std::string> smtp_user;
  std::optional<std::string> smtp_password;
  std::optional<std::string> ai_api_key;
};

// The process's environment: XDG_DATA_HOME, HOME (or the password database), the directory of the
// running executable, VELLUMORA_SMTP_USER, VELLUMORA_SMTP_PASSWORD and VELLUMORA_AI_API_KEY.
Environment current_environment();

// Parses the arguments after the program name. Defaults: --data-dir $XDG_DATA_HOME/vellumora-service
// (when XDG_DATA_HOME is an absolute path), else ~/.local/share/vellumora-service; --web-root
// <executable dir>/interface. An error names the offending argument. --smtp-url (smtps:// or smtp://
// with a host) and --smtp-from (an e-mail address) go together, and not with --dev-outbox.
// --announcement takes at most 2000 characters of UTF-8; --admin-email an e-mail address;
// --trusted-proxy a literal IPv4 or IPv6 address; --password-queue a number from 0 to 1000.
// --pdf-time-limit (default 5), --pdf-memory-limit (default 512) and --pdf-workers (default 2) take
// whole numbers from 1 to 3600, 64 to 65536 and 1 to 64.
vmr::Result<Command> parse_command_line(std::span<const std::string_view> arguments,
                                        const Environment& environment);

std::string usage();

}  // namespace vmr::service::app
