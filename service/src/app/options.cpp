/*
 * Turns the command line and a few environment variables into the service's options.
 * parse_command_line walks the arguments once: flags go to set_flag, while options with a value go
 * to the limit, PDF and AI groups or are handled in place. Rules that involve several options, and
 * defaults that depend on the environment, wait until the walk is over, so the order of the
 * arguments does not matter to them. The first error ends the parsing. current_environment gathers
 * the outside facts beforehand, so parsing does not read the environment variables itself.
 */
#include "app/options.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "accounts/rules.h"
#include "api/client_address.h"
#include "app/ai_options.h"
#include "app/server_options.h"

namespace vmr::service::app {
namespace {

constexpr std::string_view kDataDirName = "vellumora-service";

// A variable set to the empty string counts as not set, so an empty HOME leads to the same
// fallback as a missing one.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A whole number in [low, high] for the option `name`.
vmr::Result<std::int64_t> parse_bounded(std::string_view name, std::string_view text, std::int64_t low,
                                        std::int64_t high) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a number too large for 64 bits as an error, and it stops at the first
  // character that is no digit. Comparing the end therefore refuses "80x", which would otherwise
  // pass as 80. Both bounds are allowed values.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return vmr::Error{std::string(name) + " needs a number from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", not '" + std::string(text) + "'"};
  }
  return value;
}

vmr::Result<std::filesystem::path> default_data_dir(const Environment& environment) {
  // The XDG base directory rules ignore relative paths in XDG_DATA_HOME.
  if (environment.xdg_data_home && environment.xdg_data_home->starts_with('/')) {
    return std::filesystem::path(*environment.xdg_data_home) / kDataDirName;
  }
  // Reached when XDG_DATA_HOME is missing or relative. A home of /home/ann gives
  // /home/ann/.local/share/vellumora-service.
  if (environment.home) return std::filesystem::path(*environment.home) / ".local" / "share" / kDataDirName;
  return vmr::Error{"cannot tell where to keep data (neither XDG_DATA_HOME nor HOME is set); use --data-dir"};
}

// Options that stand alone. A name listed here also needs its line in set_flag, or it would be
// accepted and do nothing.
constexpr std::string_view kFlags[] = {
    "--test-endpoints", "--require-registration-code", "--no-password-reset",  "--dev-outbox", "--seed-demo",
    "--maintenance",    "--full-maintenance",          "--reset-demo-password"};
// Options that need a value, apart from the limit and AI options, which have their own tests. A
// name added here needs its own branch in parse_command_line, because the last else there takes
// whatever is left as --web-root.
constexpr std::string_view kValued[] = {"--data-dir",       "--port",           "--host",
                                        "--web-root",       "--smtp-url",       "--smtp-from",
                                        "--admin-email",    "--announcement",   "--trusted-proxy",
                                        "--password-queue", "--pdf-time-limit", "--pdf-memory-limit",
                                        "--pdf-workers",    "--crossref-url",   "--crossref-timeout"};

// The --pdf-* options; false when `name` is none of them.
vmr::Result<bool> set_pdf_budget(library::PdfBudget& budget, std::string_view name, std::string_view value) {
  struct Rule {
    std::string_view name;
    std::int64_t low, high;
  };
  // Lowest and highest accepted values, in the unit the user types: seconds, MiB and a count.
  static constexpr Rule kRules[] = {
      {"--pdf-time-limit", 1, 3600}, {"--pdf-memory-limit", 64, 65536}, {"--pdf-workers", 1, 64}};
  for (const Rule& rule : kRules) {
    if (name != rule.name) continue;
    vmr::Result<std::int64_t> number = parse_bounded(name, value, rule.low, rule.high);
    if (!number) return number.error();
    if (name == "--pdf-time-limit") budget.time = std::chrono::seconds(number.value());
    // Shifting by 20 turns MiB into bytes: 512 becomes 536870912. The largest accepted value,
    // 65536 MiB, comes to 64 GiB, which needs the 64-bit type.
    if (name == "--pdf-memory-limit") budget.memory_bytes = static_cast<std::uint64_t>(number.value()) << 20;
    if (name == "--pdf-workers") budget.workers = static_cast<std::size_t>(number.value());
    return true;
  }
  return false;
}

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
  // Later options must add to the same announcement: creating it anew for --maintenance would lose
  // the text an earlier --announcement had set.
  if (!options.shell.announcement) options.shell.announcement.emplace();
  return *options.shell.announcement;
}

// Expects a name from kFlags; any other name changes nothing and is not reported.
void set_flag(Options& options, std::string_view name) {
  if (name == "--test-endpoints") options.test_endpoints = true;
  if (name == "--require-registration-code") options.require_registration_code = true;
  if (name == "--no-password-reset") options.password_reset = false;
  if (name == "--dev-outbox") options.dev_outbox = true;
  if (name == "--seed-demo") options.seed_demo = true;
  if (name == "--reset-demo-password") options.reset_demo_password = true;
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

// Runs once all arguments are read, since the two options may come in either order. After success,
// url and from are either both set or both missing, which the caller relies on when it builds the
// SMTP settings.
vmr::Status check_smtp(const Options& options, const std::optional<std::string>& url,
                       const std::optional<std::string>& from) {
  if (!url && !from) return vmr::Ok{};
  if (!url || !from) return vmr::Error{"--smtp-url and --smtp-from go together"};
  if (!is_smtp_url(*url))
    return vmr::Error{"--smtp-url needs smtps://HOST:PORT or smtp://HOST:PORT, not '" + *url + "'"};
  if (!accounts::normalize_email(*from))
    return vmr::Error{"--smtp-from needs an e-mail address, not '" + *from + "'"};
  // With a mail server the codes no longer go to the outbox, so --dev-outbox would have nothing to
  // show.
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
  environment.ai_api_key = variable(kAiKeyVariable);
  if (!environment.home) {
    // Without HOME the user database gives the home directory. The entry belongs to the C library
    // and may be overwritten by a later lookup, so its text is copied at once.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
      environment.home = std::string(entry->pw_dir);
    }
  }
  std::error_code error;
  // On Linux this link points to the running program, however it was started. If it cannot be
  // read, the current directory stands in for the program's directory. Both calls report through
  // the error code and so do not throw for a file system error.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  environment.executable_dir = error ? std::filesystem::current_path(error) : executable.parent_path();
  return environment;
}

// Expects the arguments without the program's own name, which would be refused as unknown because
// the walk starts at index 0.
vmr::Result<Command> parse_command_line(std::span<const std::string_view> arguments,
                                        const Environment& environment) {
  Options options;
  // These three are kept aside until the walk ends: the directory may need a default, and the SMTP
  // pair is checked together.
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::string> smtp_url;
  std::optional<std::string> smtp_from;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    auto [name, inline_value] = split_option(arguments[i]);
    // Help ends the parsing at once, so arguments after it are not looked at; a mistake before it
    // is still reported.
    if (name == "--help" || name == "-h") return Command{ShowHelp{}};
    if (one_of(name, kFlags)) {
      if (inline_value) return vmr::Error{std::string(name) + " takes no value"};
      set_flag(options, name);
      continue;
    }
    // Unknown names are refused before a value is looked for, so a misspelt last option is
    // reported as unknown, not as lacking a value.
    if (!one_of(name, kValued) && !is_limit_option(name) && !is_ai_option(name))
      return vmr::Error{"unknown argument '" + std::string(arguments[i]) + "'"};
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument as the value and skips it in the walk, even when it starts with
      // "--".
      value = arguments[++i];
    } else {
      return vmr::Error{std::string(name) + " needs a value"};
    }
    if (value.empty()) return vmr::Error{std::string(name) + " needs a non-empty value"};

    if (is_limit_option(name)) {
      if (vmr::Status applied = apply_limit_option(options.limits, name, value); !applied)
        return applied.error();
      continue;
    }
    // Each group has three outcomes: an error ends the parsing, true means the option was stored,
    // and false means the name belongs to another group and the search goes on. That is why both
    // the result and its value are tested.
    vmr::Result<bool> pdf = set_pdf_budget(options.pdf, name, value);
    if (!pdf) return pdf.error();
    if (pdf.value()) continue;
    vmr::Result<bool> ai = set_ai_option(options.ai, name, value);
    if (!ai) return ai.error();
    if (ai.value()) continue;
    if (name == "--data-dir") {
      data_dir = std::filesystem::path(value);
    } else if (name == "--port") {
      // Port 0 is allowed and asks for any free port. The range also guarantees that the number
      // fits the int below.
      vmr::Result<std::int64_t> port = parse_bounded(name, value, 0, 65535);
      if (!port) return port.error();
      options.port = static_cast<int>(port.value());
    } else if (name == "--host") {
      options.host = std::string(value);
    } else if (name == "--smtp-url") {
      smtp_url = std::string(value);
    } else if (name == "--smtp-from") {
      smtp_from = std::string(value);
    } else if (name == "--announcement") {
      // The text is checked before announcement_of creates anything, and the option's name is put
      // in front of the message so the user can tell which argument it concerns.
      if (vmr::Status text = shell::check_announcement_text(value); !text) {
        return vmr::Error{"--announcement: " + text.error().message};
      }
      shell::Announcement& announcement = announcement_of(options);
      announcement.enabled = true;
      announcement.text = std::string(value);
    } else if (name == "--trusted-proxy") {
      if (api::canonical_ip(value).empty()) {
        return vmr::Error{"--trusted-proxy needs an IP address, not '" + std::string(value) + "'"};
      }
      // Repeatable: each use adds one more proxy, while most other options keep only the last
      // value given.
      options.trusted_proxies.emplace_back(value);
    } else if (name == "--password-queue") {
      // 0 is accepted and means that no password hash may wait for a free slot.
      vmr::Result<std::int64_t> queue = parse_bounded(name, value, 0, 1000);
      if (!queue) return queue.error();
      options.password_queue = static_cast<std::size_t>(queue.value());
    } else if (name == "--crossref-url") {
      if (!value.starts_with("http://") && !value.starts_with("https://")) {
        return vmr::Error{"--crossref-url needs an http(s) address, not '" + std::string(value) + "'"};
      }
      options.rename.crossref_url = std::string(value);
    } else if (name == "--crossref-timeout") {
      vmr::Result<std::int64_t> seconds = parse_bounded(name, value, 1, 120);
      if (!seconds) return seconds.error();
      options.rename.crossref_timeout = std::chrono::seconds(seconds.value());
    } else if (name == "--admin-email") {
      // The normalized form is kept, not the text as typed, so that it can be matched with a
      // stored account.
      http::Outcome<std::string> email = accounts::normalize_email(value);
      if (!email) {
        return vmr::Error{"--admin-email needs an e-mail address, not '" + std::string(value) + "'"};
      }
      options.shell.admin_email = std::move(email).value();
    } else {
      // Only --web-root can get here: the other names in kValued have a branch above or were taken
      // by set_pdf_budget.
      options.web_root = std::filesystem::path(value);
    }
  }

  // Checked after the walk, so --seed-demo may also follow --reset-demo-password.
  if (options.reset_demo_password && !options.seed_demo) {
    return vmr::Error{"--reset-demo-password needs --seed-demo"};
  }
  if (data_dir) {
    options.data_dir = *data_dir;
  } else {
    // Asked only when --data-dir is missing, so a system without any home directory still works
    // when the option is given.
    vmr::Result<std::filesystem::path> fallback = default_data_dir(environment);
    if (!fallback) return fallback.error();
    options.data_dir = fallback.value();
  }
  // Empty can only mean that the option was not given, since empty values are refused above.
  if (options.web_root.empty()) options.web_root = environment.executable_dir / "interface";
  // The PDF probe is looked for beside the service's own executable, so the two have to be
  // installed together; no option changes this.
  options.pdf.probe = environment.executable_dir / library::kPdfProbeName;
  if (vmr::Status smtp = check_smtp(options, smtp_url, smtp_from); !smtp) return smtp.error();
  if (vmr::Status ai = finish_ai_options(options.ai, environment.ai_api_key); !ai) return ai.error();
  if (smtp_url) {
    // check_smtp has made sure that smtp_from is set whenever smtp_url is. User and password come
    // only from the environment and may both be missing.
    options.smtp =
        mail::SmtpSettings{*smtp_url, *smtp_from, environment.smtp_user, environment.smtp_password};
  }
  return Command{options};
}

// The defaults and limits in this text are typed by hand, such as 16 for --password-queue or 2000
// characters for --announcement. Nothing ties them to the code, so a changed default must be
// changed here too. The AI and limit options add their own parts at the end.
std::string usage() {
  return "Usage: vellumora-service [--data-dir DIR] [--port N] [--host ADDR] [--web-root DIR] "
         "[--test-endpoints]\n"
         "                         [--require-registration-code] [--no-password-reset] [--dev-outbox]\n"
         "                         [--seed-demo [--reset-demo-password]] [--smtp-url URL --smtp-from ADDR]\n"
         "                         [--announcement TEXT] [--maintenance] [--full-maintenance]\n"
         "                         [--admin-email ADDR] [--trusted-proxy ADDR]... [--password-queue N]\n"
         "                         [--pdf-time-limit SECONDS] [--pdf-memory-limit MIB] [--pdf-workers N]\n"
         "                         [--crossref-url URL] [--crossref-timeout SECONDS]\n"
         "                         [--ai-base-url URL --ai-model NAME[:vision]... [--ai-timeout SECONDS]]\n"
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
         "  --seed-demo        create the account demo@vellumora.local when it is missing, keeping its\n"
         "                     password in demo-account.txt (mode 0600) in the data directory; give\n"
         "                     it the demo library (groups and PDFs) where any of it is missing\n"
         "  --reset-demo-password\n"
         "                     with --seed-demo: give the demo account a new password (written to\n"
         "                     that file) and end its sign-ins\n"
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
         "  --admin-email ADDR make the existing account ADDR an administrator at start\n"
         "  --trusted-proxy ADDR\n"
         "                     a reverse proxy in front of the service (an IP address; repeatable):\n"
         "                     for requests from it, the client address that sign-in and e-mail-code\n"
         "                     limits count is taken from X-Forwarded-For. Never trusted otherwise\n"
         "  --password-queue N how many password hashes may wait for the two that run (default 16);\n"
         "                     sign-ins and registrations beyond that are refused with 429\n"
         "  --pdf-time-limit SECONDS\n"
         "                     the time one uploaded PDF may take to be read (default 5); a file\n"
         "                     that takes longer is kept without its metadata\n"
         "  --pdf-memory-limit MIB\n"
         "                     the memory reading one uploaded PDF may take (default 512)\n"
         "  --pdf-workers N    how many uploaded PDFs are read at once (default 2)\n" +
         ai_usage() + limit_usage();
}

}  // namespace vmr::service::app
