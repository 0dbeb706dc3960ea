// The command line and the data directory.
#include "app/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/data_dir.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using app::Command;
using app::Environment;
using app::Options;

// The data home, the home directory and the program's directory are filled in, and the three
// credentials stay empty. Tests that need another environment change a copy.
const Environment kEnvironment{
    std::string("/xdg/data"), std::string("/home/ana"), "/opt/vellumora/bin", {}, {}, {}};

// The arguments start after the program name. An error comes back as a Result, so a test can
// compare its message.
vmr::Result<Command> parse(std::vector<std::string_view> arguments,
                           const Environment& environment = kEnvironment) {
  return app::parse_command_line(arguments, environment);
}

// For command lines that must yield options. If the command holds ShowHelp instead, std::get
// throws and the test fails.
Options options_of(const vmr::Result<Command>& command) {
  EXPECT_TRUE(command) << (command ? "" : command.error().message);
  return std::get<Options>(command.value());
}

// The data directory is looked up in order: XDG data home, then .local/share below the home
// directory. The web root follows the program's own directory.
TEST(CommandLine, DefaultsFollowTheEnvironment) {
  Options defaults = options_of(parse({}));
  EXPECT_EQ(defaults.data_dir, "/xdg/data/vellumora-service");
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_EQ(defaults.port, 8000);
  EXPECT_EQ(defaults.web_root, "/opt/vellumora/bin/interface");
  EXPECT_FALSE(defaults.test_endpoints);

  Environment no_xdg = kEnvironment;
  no_xdg.xdg_data_home.reset();
  EXPECT_EQ(options_of(parse({}, no_xdg)).data_dir, "/home/ana/.local/share/vellumora-service");

  // A relative XDG path is treated as if it were unset, so the data directory does not depend on
  // where the service was started.
  Environment relative_xdg = kEnvironment;
  relative_xdg.xdg_data_home = "relative/data";
  EXPECT_EQ(options_of(parse({}, relative_xdg)).data_dir, "/home/ana/.local/share/vellumora-service");
}

// "--name value" and "--name=value" must give equal options. The flag --test-endpoints has a
// single form and appears in both lists. Port 0 is a valid value, and the last check covers the
// top of the range.
TEST(CommandLine, EveryOptionIsTakenInBothSpellings) {
  Options spaced = options_of(
      parse({"--data-dir", "/d", "--port", "0", "--host", "::1", "--web-root", "/w", "--test-endpoints"}));
  Options joined =
      options_of(parse({"--data-dir=/d", "--port=0", "--host=::1", "--web-root=/w", "--test-endpoints"}));
  for (const Options& options : {spaced, joined}) {
    EXPECT_EQ(options.data_dir, "/d");
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.host, "::1");
    EXPECT_EQ(options.web_root, "/w");
    EXPECT_TRUE(options.test_endpoints);
  }
  EXPECT_EQ(options_of(parse({"--port", "65535"})).port, 65535);
}

TEST(CommandLine, PdfBudgetsHaveDefaultsAndBounds) {
  Options defaults = options_of(parse({}));
  EXPECT_EQ(defaults.pdf.probe, "/opt/vellumora/bin/vellumora-pdf-probe");
  EXPECT_EQ(defaults.pdf.time, std::chrono::seconds(5));
  // The option counts in MiB and the field in bytes: 512 is stored as 512 << 20, which is
  // 536870912.
  EXPECT_EQ(defaults.pdf.memory_bytes, 512u << 20);
  EXPECT_EQ(defaults.pdf.workers, 2u);
  Options set = options_of(parse({"--pdf-time-limit=30", "--pdf-memory-limit", "64", "--pdf-workers=8"}));
  EXPECT_EQ(set.pdf.time, std::chrono::seconds(30));
  EXPECT_EQ(set.pdf.memory_bytes, 64u << 20);
  EXPECT_EQ(set.pdf.workers, 8u);
  // 0 and 63 lie one below their lower bounds of 1 and 64. "2x" shows that digits followed by
  // other text are refused, not read as 2.
  const std::pair<std::vector<std::string_view>, const char*> refused[] = {
      {{"--pdf-time-limit", "0"}, "--pdf-time-limit needs a number from 1 to 3600, not '0'"},
      {{"--pdf-memory-limit", "63"}, "--pdf-memory-limit needs a number from 64 to 65536, not '63'"},
      {{"--pdf-workers", "2x"}, "--pdf-workers needs a number from 1 to 64, not '2x'"},
  };
  for (const auto& [arguments, message] : refused) {
    vmr::Result<Command> command = parse(arguments);
    // The ASSERT ends the test before error() is read from a command that was accepted after all.
    ASSERT_FALSE(command) << message;
    EXPECT_EQ(command.error().message, message);
  }
}

TEST(CommandLine, BadArgumentsAreNamed) {
  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  // "-1" is taken as the value of --port and fails on its range, not as an unknown option. A
  // missing value and an empty one after "=" have different messages, and a flag refuses any
  // value.
  const Case cases[] = {
      {{"--port", "http"}, "--port needs a number from 0 to 65535, not 'http'"},
      {{"--port", "65536"}, "--port needs a number from 0 to 65535, not '65536'"},
      {{"--port", "-1"}, "--port needs a number from 0 to 65535, not '-1'"},
      {{"--port", "80x"}, "--port needs a number from 0 to 65535, not '80x'"},
      {{"--port"}, "--port needs a value"},
      {{"--data-dir="}, "--data-dir needs a non-empty value"},
      {{"--verbose"}, "unknown argument '--verbose'"},
      {{"serve"}, "unknown argument 'serve'"},
      {{"--test-endpoints=yes"}, "--test-endpoints takes no value"},
  };
  for (const Case& c : cases) {
    vmr::Result<Command> command = parse(c.arguments);
    ASSERT_FALSE(command) << c.message;
    EXPECT_EQ(command.error().message, c.message);
  }
}

TEST(CommandLine, AnAiProviderNeedsItsAddressAndModelsAndTakesItsKeyFromTheEnvironment) {
  Environment with_key = kEnvironment;
  with_key.ai_api_key = "sk-from-env";
  // Repeated --ai-model options add up in the order given. Only the suffix ":vision" is cut off
  // and turned into a flag, so "qwen2.5:7b" keeps its colon and tag as part of the name.
  Options options = options_of(parse({"--ai-base-url", "https://llm.example.org/v1", "--ai-model",
                                      "qwen2.5:7b", "--ai-model=reader:vision", "--ai-timeout", "30"},
                                     with_key));
  const ai::ProviderSettings& provider = options.ai.provider;
  EXPECT_EQ(provider.base_url, "https://llm.example.org/v1");
  ASSERT_EQ(provider.models.size(), 2u);
  EXPECT_EQ(provider.models[0].model, "qwen2.5:7b");
  EXPECT_FALSE(provider.models[0].supports_vision);
  EXPECT_EQ(provider.models[1].model, "reader");
  EXPECT_TRUE(provider.models[1].supports_vision);
  EXPECT_EQ(provider.api_key, "sk-from-env");
  EXPECT_EQ(provider.idle_timeout, std::chrono::seconds(30));
  // Without a provider the key is not kept anywhere.
  EXPECT_TRUE(options_of(parse({}, with_key)).ai.provider.api_key.empty());

  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  // A bad value is reported ahead of a missing partner: ":vision" comes without --ai-base-url, yet
  // the name is what the message complains about. Duplicates are found after the suffix is
  // removed, so "m" and "m:vision" are the same model. "vellumora-extractive" is refused although
  // it is well formed.
  const Case cases[] = {
      {{"--ai-model", "m"}, "--ai-model needs --ai-base-url"},
      {{"--ai-base-url", "https://h"}, "--ai-base-url needs at least one --ai-model"},
      {{"--ai-base-url", "file:///etc/passwd"},
       "--ai-base-url needs an http(s) address, not 'file:///etc/passwd'"},
      {{"--ai-model", ":vision"}, "--ai-model needs a model name (NAME or NAME:vision), not ':vision'"},
      {{"--ai-model", "two words"}, "--ai-model needs a model name (NAME or NAME:vision), not 'two words'"},
      {{"--ai-model", "vellumora-extractive"},
       "--ai-model needs a model name (NAME or NAME:vision), not 'vellumora-extractive'"},
      {{"--ai-model", "m", "--ai-model", "m:vision"}, "--ai-model 'm' is given twice"},
      {{"--ai-timeout", "1"}, "--ai-timeout needs a number from 5 to 3600, not '1'"},
  };
  for (const Case& c : cases) {
    vmr::Result<Command> command = parse(c.arguments);
    ASSERT_FALSE(command) << c.message;
    EXPECT_EQ(command.error().message, c.message);
  }
}

TEST(CommandLine, AccountAndMailOptions) {
  // Password reset is the one feature here that is on by default, hence its option is a negative
  // one. Without the SMTP options the smtp member stays empty.
  Options defaults = options_of(parse({}));
  EXPECT_FALSE(defaults.require_registration_code);
  EXPECT_TRUE(defaults.password_reset);
  EXPECT_FALSE(defaults.dev_outbox);
  EXPECT_FALSE(defaults.seed_demo);
  EXPECT_FALSE(defaults.smtp);

  Options set = options_of(
      parse({"--require-registration-code", "--no-password-reset", "--dev-outbox", "--seed-demo"}));
  EXPECT_TRUE(set.require_registration_code);
  EXPECT_FALSE(set.password_reset);
  EXPECT_TRUE(set.dev_outbox);
  EXPECT_TRUE(set.seed_demo);

  // The mail user and password come from the environment; the command line supplies only the
  // server and the sender.
  Environment with_credentials = kEnvironment;
  with_credentials.smtp_user = "mailer";
  with_credentials.smtp_password = "s3cret";
  Options smtp = options_of(parse(
      {"--smtp-url", "smtps://mail.example.com:465", "--smtp-from=noreply@example.com"}, with_credentials));
  ASSERT_TRUE(smtp.smtp);
  EXPECT_EQ(smtp.smtp->url, "smtps://mail.example.com:465");
  EXPECT_EQ(smtp.smtp->from, "noreply@example.com");
  EXPECT_EQ(smtp.smtp->user, "mailer");
  EXPECT_EQ(smtp.smtp->password, "s3cret");

  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  // The address and the sender must be given together, whichever is missing. A scheme without a
  // host fails like a wrong scheme. The last cases cover options that depend on each other:
  // --dev-outbox excludes SMTP, and --reset-demo-password needs --seed-demo.
  const Case bad[] = {
      {{"--smtp-url", "smtps://mail.example.com"}, "--smtp-url and --smtp-from go together"},
      {{"--smtp-from", "a@example.com"}, "--smtp-url and --smtp-from go together"},
      {{"--smtp-url", "http://mail.example.com", "--smtp-from", "a@example.com"},
       "--smtp-url needs smtps://HOST:PORT or smtp://HOST:PORT, not 'http://mail.example.com'"},
      {{"--smtp-url", "smtps://", "--smtp-from", "a@example.com"},
       "--smtp-url needs smtps://HOST:PORT or smtp://HOST:PORT, not 'smtps://'"},
      {{"--smtp-url", "smtps://mail.example.com", "--smtp-from", "nobody"},
       "--smtp-from needs an e-mail address, not 'nobody'"},
      {{"--smtp-url", "smtps://mail.example.com", "--smtp-from", "a@example.com", "--dev-outbox"},
       "--dev-outbox reads the outbox, which is not used with --smtp-url"},
      {{"--seed-demo=1"}, "--seed-demo takes no value"},
      {{"--reset-demo-password"}, "--reset-demo-password needs --seed-demo"},
  };
  for (const Case& c : bad) {
    vmr::Result<Command> command = parse(c.arguments);
    ASSERT_FALSE(command) << c.message;
    EXPECT_EQ(command.error().message, c.message);
  }
}

TEST(CommandLine, ProxiesAndThePasswordQueue) {
  Options defaults = options_of(parse({}));
  EXPECT_TRUE(defaults.trusted_proxies.empty());
  EXPECT_EQ(defaults.password_queue, 16u);

  // The proxy option may be repeated and keeps its order, and IPv4 and IPv6 addresses are both
  // accepted. A queue of 0 is a valid setting, not a missing one.
  Options set =
      options_of(parse({"--trusted-proxy", "10.0.0.1", "--trusted-proxy=::1", "--password-queue", "0"}));
  EXPECT_EQ(set.trusted_proxies, (std::vector<std::string>{"10.0.0.1", "::1"}));
  EXPECT_EQ(set.password_queue, 0u);

  struct Case {
    std::vector<std::string_view> arguments;
    const char* message;
  };
  const Case bad[] = {
      {{"--trusted-proxy", "proxy.example.com"},
       "--trusted-proxy needs an IP address, not 'proxy.example.com'"},
      {{"--trusted-proxy", "10.0.0.0/8"}, "--trusted-proxy needs an IP address, not '10.0.0.0/8'"},
      {{"--password-queue", "1001"}, "--password-queue needs a number from 0 to 1000, not '1001'"},
      {{"--password-queue", "-1"}, "--password-queue needs a number from 0 to 1000, not '-1'"},
  };
  for (const Case& c : bad) {
    vmr::Result<Command> command = parse(c.arguments);
    ASSERT_FALSE(command) << c.message;
    EXPECT_EQ(command.error().message, c.message);
  }
}

TEST(CommandLine, WithoutAnyHomeTheDataDirectoryMustBeGiven) {
  // With neither home known there is no default to build. That matters only when the default is
  // needed, so the same environment works once --data-dir is given.
  Environment bare{std::nullopt, std::nullopt, "/bin", {}, {}, {}};
  EXPECT_FALSE(parse({}, bare));
  EXPECT_EQ(options_of(parse({"--data-dir", "/d"}, bare)).data_dir, "/d");
}

TEST(CommandLine, HelpIsAskedFor) {
  // A valid option before --help does not matter: the command then holds ShowHelp and no Options.
  vmr::Result<Command> command = parse({"--port", "1", "--help"});
  ASSERT_TRUE(command);
  EXPECT_TRUE(std::holds_alternative<app::ShowHelp>(command.value()));
}

TEST(DataDirectory, IsCreatedPrivateWithItsParents) {
  TempDir dir;
  // Neither level exists yet, so the call has to create the parent "share" as well as the
  // directory itself.
  std::filesystem::path data = dir.path() / "share" / "vellumora-service";
  ASSERT_TRUE(app::prepare_data_dir(data));
  for (const std::filesystem::path& created : {dir.path() / "share", data}) {
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0);
    // The mask strips the file type and leaves the permission bits. The parent must be 0700 too,
    // not just the last directory.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
  }
  EXPECT_TRUE(app::prepare_data_dir(data)) << "an existing directory is fine";
}

TEST(DataDirectory, AFileInItsPlaceIsAnError) {
  TempDir dir;
  std::filesystem::path file = dir.write("taken", "x");
  // The path exists but is a regular file, so mere existence must not be enough for success.
  vmr::Status prepared = app::prepare_data_dir(file);
  ASSERT_FALSE(prepared);
  EXPECT_NE(prepared.error().message.find("not a directory"), std::string::npos);
}

}  // namespace
}  // namespace vmr::service::testing
