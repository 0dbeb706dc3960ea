// vellumora-publish-release: puts a signed desktop build where the local service offers it.
//
//   vellumora-publish-release [--data-dir DIR] [--platform NAME] [--build-key KEY] [--notes TEXT]
//                             --signature FILE --version V ARCHIVE
//
// The data directory defaults to the service's own. The archive is copied in and the platform's
// manifest replaced; a running service offers the build at once. Exit codes: 0 published, 1 failed,
// 2 bad arguments.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "releases/releases.h"

namespace {

constexpr const char* kUsage =
    "usage: vellumora-publish-release [--data-dir DIR] [--platform NAME] [--build-key KEY] [--notes TEXT]\n"
    "                                 --signature FILE --version V ARCHIVE\n";

// Formats the time in UTC, which the literal Z promises, to whole seconds: 2024-01-02T03:04:05Z.
// That is 20 characters, so the buffer has room to spare.
std::string now_rfc3339() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "vellumora-publish-release: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

// Reads the arguments from left to right, fills one Publication, and hands it to
// ReleaseStore::publish, which does the checks on its contents. The manifest goes to stdout and
// errors go to stderr, so the output can be piped on.
int main(int argc, char** argv) {
  using vmr::service::releases::Publication;
  Publication publication;
  publication.pub_date = now_rfc3339();
  std::string data_dir;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so the loop doesn't see it again. It is taken
    // whatever it looks like: "--notes --version" makes "--version" the notes. Null means the
    // arguments ran out.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* text = nullptr;
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--data-dir" || arg == "--platform" || arg == "--build-key" || arg == "--notes" ||
               arg == "--signature" || arg == "--version") {
      if (!(text = value())) return usage_error(std::string(arg) + " needs a value");
      if (arg == "--data-dir") data_dir = text;
      if (arg == "--platform") publication.platform = text;
      if (arg == "--build-key") publication.build_key = text;
      if (arg == "--notes") publication.notes = text;
      if (arg == "--signature") publication.signature = text;
      if (arg == "--version") publication.version = text;
    } else if (arg.starts_with("--")) {
      return usage_error("unknown option " + std::string(arg));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1) return usage_error("one archive is needed");
  if (publication.signature.empty() || publication.version.empty())
    return usage_error("--signature and --version are needed");
  publication.archive = std::string(positional[0]);

  // Parses an empty command line with the current environment, so the default directory comes from
  // the service's own option code and isn't repeated here. The result can hold something other
  // than Options, hence the check before std::get.
  if (data_dir.empty()) {
    const std::vector<std::string_view> none;
    auto defaults = vmr::service::app::parse_command_line(none, vmr::service::app::current_environment());
    if (!defaults || !std::holds_alternative<vmr::service::app::Options>(defaults.value()))
      return usage_error("no default data directory; give --data-dir");
    data_dir = std::get<vmr::service::app::Options>(defaults.value()).data_dir.string();
  }
  vmr::service::releases::ReleaseStore store(std::filesystem::path(data_dir) / "releases");
  auto manifest = store.publish(publication);
  if (!manifest) {
    std::fprintf(stderr, "vellumora-publish-release: %s\n", manifest.error().message.c_str());
    return 1;
  }
  std::fputs(manifest.value().c_str(), stdout);
  return 0;
}
