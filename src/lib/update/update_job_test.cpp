/*
 * Runs check_for_update and download_and_verify against a local HTTP server whose answers the
 * tests set. The checks tell apart an error, a success holding nullopt and a success holding an
 * offer. The download test passes the offer from a check on to download_and_verify, as the updater
 * does. Signatures need only be well formed, because no test gets as far as a complete archive to
 * verify.
 */
#include "update/update_job.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "core/base64.h"
#include "update/test_keys.h"
#include "update/test_server.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::UpdateServer;

// Well-formed, though it verifies nothing: checking only reads the signature.
const std::string kSignature =
    base64_encode("untrusted comment: x\n" + base64_encode("ED" + std::string(8 + 64, 'A')) +
                  "\ntrusted comment: t\n" + base64_encode(std::string(64, 'A')) + "\n");

class CheckTest : public ::testing::Test {
 protected:
  // The scope admits just the test server's origin, and the running version 26.2.11 is what the
  // offered versions below are measured against. The key stays empty because a check verifies no
  // archive.
  Result<std::optional<OfferedRelease>> check() {
    auto scope = std::make_shared<const HttpScope>(HttpScope::create(server_.origin()).value());
    UpdaterConfig config{server_.origin() + "/releases/linux/latest.json", "26.2.11", {}};
    return check_for_update(scope, config, std::chrono::milliseconds(3000));
  }
  void offer(const json& manifest) {
    server_.on_manifest(
        [text = manifest.dump()](httplib::Response& r) { r.set_content(text, "application/json"); });
  }
  static json manifest(const std::string& version, const std::string& url) {
    return {{"version", version},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", kSignature}}}}}};
  }

  UpdateServer server_;
};

// An answer without a newer build must be a success holding nullopt, not an error. Besides an
// equal and a lower version, the loop covers two version ordering rules: build metadata does not
// raise a version (26.2.11+build5 equals 26.2.11), and a pre-release ranks below its release.
TEST_F(CheckTest, OffersOnlyANewerBuildOfTheService) {
  EXPECT_FALSE(check().value()) << "204";
  for (const char* version : {"26.2.11", "26.2.10", "26.2.11+build5", "26.2.11-beta.1"}) {
    offer(manifest(version, "/build.tar.gz"));
    auto found = check();
    ASSERT_TRUE(found) << version;
    EXPECT_FALSE(found.value()) << version;
  }
  offer(manifest("26.2.12", "/build.tar.gz"));
  auto found = check();
  ASSERT_TRUE(found && found.value());
  // The manifest gave only a path, so the offer must carry it resolved against the server.
  EXPECT_EQ(found.value()->url, server_.origin() + "/build.tar.gz");
  EXPECT_EQ(found.value()->release.version, "26.2.12");
}

// The versions offered here are above 26.2.11, so none of these answers can pass as merely
// "nothing newer"; each must come back as an error.
TEST_F(CheckTest, RefusesHostileOrBrokenManifests) {
  struct Case {
    const char* name;
    std::function<void(httplib::Response&)> answer;
  };
  auto json_answer = [](json value) {
    return [text = value.dump()](httplib::Response& r) { r.set_content(text, "application/json"); };
  };
  const Case cases[] = {
      {"server error", [](httplib::Response& r) { r.status = 500; }},
      {"not JSON", [](httplib::Response& r) { r.set_content("<html>", "text/html"); }},
      {"another origin", json_answer(manifest("26.3.0", "https://elsewhere.example/build.tar.gz"))},
      {"file URL", json_answer(manifest("26.3.0", "file:///etc/passwd"))},
      {"same host, other port", json_answer(manifest("26.3.0", "http://127.0.0.1:1/build.tar.gz"))},
      {"10 000 character version",
       json_answer(manifest("26.3.0-" + std::string(10000, 'a'), "/build.tar.gz"))},
      {"only another platform",
       json_answer({{"version", "26.3.0"},
                    {"platforms", {{"darwin-aarch64", {{"url", "/b"}, {"signature", kSignature}}}}}})},
      {"100 MB manifest",
       [](httplib::Response& r) {
         // Chunked encoding announces no length, so the client can learn the size only while
         // reading. A failed write means the client has hung up, which ends the loop early.
         r.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
           const std::string block(1 << 20, ' ');
           for (int i = 0; i < 100; ++i)
             if (!sink.write(block.data(), block.size())) return false;
           sink.done();
           return true;
         });
       }},
  };
  for (const Case& c : cases) {
    server_.on_manifest(c.answer);
    EXPECT_FALSE(check()) << c.name;
  }
}

TEST_F(CheckTest, AStalledDownloadFailsAndLeavesNoFile) {
  offer(manifest("26.2.12", "/build.tar.gz"));
  server_.on_archive([](httplib::Response& r) {
    r.set_content_provider(1000, "application/gzip",
                           [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // The first call sends 3 of the promised 1000 bytes. The next one
                             // stays silent for 1500 ms, five times the 300 ms stall limit set
                             // below, while the overall deadline keeps its default of 120 s.
                             if (offset == 0) return sink.write("abc", 3);
                             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                             return false;
                           });
  });
  auto found = check();
  ASSERT_TRUE(found && found.value());
  const fs::path destination = fs::temp_directory_path() / ("vmr-stall-" + std::to_string(::getpid()));
  auto scope = std::make_shared<const HttpScope>(HttpScope::create(server_.origin()).value());
  DownloadLimits limits;
  limits.stall = std::chrono::milliseconds(300);
  std::vector<std::string> events;
  auto result = download_and_verify(scope, *found.value(), MinisignPublicKey{}, destination, limits,
                                    [&](const json& event) { events.push_back(event["event"]); });
  EXPECT_FALSE(result);
  EXPECT_FALSE(fs::exists(destination));
  // Has to stop the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "Started");
}

}  // namespace
}  // namespace vmr
