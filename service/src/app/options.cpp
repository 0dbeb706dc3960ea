#include "app/options.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "accounts/rules.h"
#include "app/server_options.h"

namespace vmr::service::app {
namespace {

constexpr std::string_view kDataDirName = "vellumora-service";

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

vmr::Result<int> parse_port(std::string_view text) {
  int port = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return vmr::Error{"--port needs a number from 0 to 65535, not '" + std::string(text) + "'"};
  }
  return port;
}

vmr::Result<std::filesystem::path> default_data_dir(const Environment& environment) {
  // The XDG base directory rules ignore relative paths in XDG_DATA_HOME.
  if (environment.xdg_data_home && environment.xdg_data_home->starts_with('/')) {
    return std::filesystem::path(*environment.xdg_data_home) / kDataDirName;
  }
  if (environment.home) return std::filesystem::path(*environment.home) / ".local" / "share" / kDataDirName;
  return vmr::Error{"cannot tell where to keep data (neither XDG_DATA_HOME nor HOME is set); use --data-dir"};
}

constexpr std::string_view kFlags[] = {
    "--test-endpoints", "--require-registration-code", "--no-password-reset", "--dev-outbox", "--seed-demo",
    "--maintenance",    "--full-maintenance"};
constexpr std::string_view kValued[] = {"--data-dir", "--port",      "--host",        "--web-root",
                                        "--smtp-url", "--smtp-from", "--admin-email", "--announcement"};

template <std::size_t N>
bool one_of(std::string_view name, const std::string_view (&names)[N]) {
  for (std::string_view known : names) {
    if (name == known) return true;
  }
  return false;
}

// The announcement the command line sets, started (all off, no text) by the first option that sets
// any part of it.
shell::Announcement& announcement_of(Options& options) {
  if (!options.shell.announcement) options.shell.announcement.emplace();
  return *options.shell.announcement;
}

void set_flag(Options& options, std::string_view name) {
  if (name == "--test-endpoints") options.test_endpoints = true;
  if (name == "--require-registration-code") options.require_registration_code = true;
  if (name == "--no-password-reset") options.password_reset = false;
  if (name == "--dev-outbox") options.dev_outbox = true;
  if (name == "--seed-demo") options.seed_demo = true;
  if (name == "--maintenance") announcement_of(options).maintenance = true;
  if (name == "--full-maintenance") announcement_of(options).full_maintenance = true;
}

// smtps://host[:port] or smtp://host[:port] (which must then upgrade to TLS).
bool is_smtp_url(std::string_view url) {
  for (std::string_view scheme : {std::string_view("smtps://"), std::string_view("smtp://")}) {
    if (url.starts_with(scheme)) {
      std::string_view rest = url.substr(scheme.size());
      return !rest.empty() && rest.front() != ':' && rest.front() != '/' &&
             rest.find_first_of(" \t\r\n") == std::string_view::npos;
    }
  }
  return false;
}

vmr::Status check_smtp(const Options& options, const std::optional<std::string>& url,
                       const std::optional<std::string>& from) {
  if (!url && !from) return vmr::Ok{};
  if (!url || !from) return vmr::Error{"--smtp-url and --smtp-from go together"};
  if (!is_smtp_url(*url))
    return vmr::Error{"--smtp-url needs smtps://HOST:PORT or smtp://HOST:PORT, not '" + *url + "'"};
  if (!accounts::normalize_email(*from))
    return vmr::Error{"--smtp-from needs an e-mail address, not '" + *from + "'"};
  if (options.dev_outbox)
    return vmr::Error{"--dev-outbox reads the outbox, which is not used with --smtp-url"};
  return vmr::Ok{};
}

// Splits "--name=value" into its parts; a plain "--name" gives no value.
std::pair<std::string_view, std::optional<std::string_view>> split_option(std::string_view argument) {
  std::size_t equals = argument.find('=');
  if (!argument.starts_with("--") || equals == std::string_view::npos) return {argument, std::nullopt};
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

}  // namespace

Environment current_environment() {
  Environment environment;
  environment.xdg_data_home = variable("XDG_DATA_HOME");
  environment.home = variable("HOME");
  environment.smtp_user = variable("VELLUMORA_SMTP_USER");
  environment.smtp_password = variable("VELLUMORA_SMTP_PASSWORD");
  if (!environment.home) {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
      environment.home = std::string(entry->pw_dir);
    }
  }
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  environment.executable_dir = error ? std::filesystem::current_path(error) : executable.parent_path();
  return environment;
}

vmr::Result<Command> parse_command_line(std::span<const std::string_view> arguments,
                                        const Environment& environment) {
  Options options;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::string> smtp_url;
  std::optional<std::string> smtp_from;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    auto [name, inline_value] = split_option(arguments[i]);
    if (name == "--help" || name == "-h") return Command{ShowHelp{}};
    if (one_of(name, kFlags)) {
      if (inline_value) return vmr::Error{std::string(name) + " takes no value"};
      set_flag(options, name);
      continue;
    }
    if (!one_of(name, kValued) && !is_limit_option(name))
      return vmr::Error{"unknown argument '" + std::string(arguments[i]) + "'"};
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return vmr::Error{std::string(name) + " needs a value"};
    }
    if (value.empty()) return vmr::Error{std::string(name) + " needs a non-empty value"};

    if (is_limit_option(name)) {
      if (vmr::Status applied = apply_limit_option(options.limits, name, value); !applied)
        return applied.error();
    } else if (name == "--data-dir") {
      data_dir = std::filesystem::path(value);
    } else if (name == "--port") {
      vmr::Result<int> port = parse_port(value);
      if (!port) return port.error();
      options.port = port.value();
    } else if (name == "--host") {
      options.host = std::string(value);
    } else if (name == "--smtp-url") {
      smtp_url = std::string(value);
    } else if (name == "--smtp-from") {
      smtp_from = std::string(value);
    } else if (name == "--announcement") {
      if (vmr::Status text = shell::check_announcement_text(value); !text) {
        return vmr::Error{"--announcement: " + text.error().message};
      }
      shell::Announcement& announcement = announcement_of(options);
      announcement.enabled = true;
      announcement.text = std::string(value);
    } else if (name == "--admin-email") {
      http::Outcome<std::string> email = accounts::normalize_email(value);
      if (!email) {
        return vmr::Error{"--admin-email needs an e-mail address, not '" + std::string(value) + "'"};
      }
      options.shell.admin_email = std::move(email).value();
    } else {
      options.web_root = std::filesystem::path(value);
    }
  }

  if (data_dir) {
    options.data_dir = *data_dir;
  } else {
    vmr::Result<std::filesystem::path> fallback = default_data_dir(environment);
    if (!fallback) return fallback.error();
    options.data_dir = fallback.value();
  }
  if (options.web_root.empty()) options.web_root = environment.executable_dir / "interface";
  if (vmr::Status smtp = check_smtp(options, smtp_url, smtp_from); !smtp) return smtp.error();
  if (smtp_url) {
    options.smtp =
        mail::SmtpSettings{*smtp_url, *smtp_from, environment.smtp_user, environment.smtp_password};
  }
  return Command{options};
}

std::string usage() {
  return "Usage: vellumora-service [--data-dir DIR] [--port N] [--host ADDR] [--web-root DIR] "
         "[--test-endpoints]\n"
         "                         [--require-registration-code] [--no-password-reset] [--dev-outbox]\n"
         "                         [--seed-demo] [--smtp-url URL --smtp-from ADDR]\n"
         "                         [--announcement TEXT] [--maintenance] [--full-maintenance]\n"
         "                         [--admin-email ADDR]\n"
         "\n"
         "Serves the Vellumora API under /api/ and the website build, keeping data in SQLite.\n"
         "\n"
         "  --data-dir DIR     where the database lives (default $XDG_DATA_HOME/vellumora-service,\n"
         "                     else ~/.local/share/vellumora-service); created with mode 0700\n"
         "  --port N           TCP port (default 8000; 0 picks a free port)\n"
         "  --host ADDR        address to listen on (default 127.0.0.1)\n"
         "  --web-root DIR     the website build to serve (default <executable dir>/interface)\n"
         "  --test-endpoints   also serve /api/_test/ for end-to-end tests\n"
         "  --require-registration-code\n"
         "                     registration needs a code sent by e-mail (default: no code)\n"
         "  --no-password-reset\n"
         "                     do not offer password reset by e-mail code\n"
         "  --dev-outbox       serve GET /api/_dev/outbox?email=ADDR with the codes sent to ADDR\n"
         "  --seed-demo        create the account demo@vellumora.local when it is missing and print its\n"
         "                     password once; give it the demo library (groups and PDFs) where\n"
         "                     any of it is missing\n"
         "  --smtp-url URL     send e-mail codes through this server (smtps://HOST:PORT, or smtp://\n"
         "                     with STARTTLS); user and password from VELLUMORA_SMTP_USER and\n"
         "                     VELLUMORA_SMTP_PASSWORD. Without it codes go to outbox.jsonl in the\n"
         "                     data directory\n"
         "  --smtp-from ADDR   the sender address of those e-mails\n"
         "  --announcement TEXT\n"
         "                     show TEXT (at most 2000 characters) to every client as a notice\n"
         "  --maintenance      show the maintenance banner (with the --announcement text, if any)\n"
         "  --full-maintenance show only the maintenance screen to everyone but administrators\n"
         "                     These three replace the stored announcements as a whole at start,\n"
         "                     for every client: what none of them sets is turned off. Without any\n"
         "                     of them the announcements set in the console stay.\n"
         "  --admin-email ADDR make the existing account ADDR an administrator at start\n" +
         limit_usage();
}

}  // namespace vmr::service::app
