// Desktop releases: the publish command writes a build and its manifest into the data directory,
// and the service offers them at /releases/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "test_service.h"

namespace vmr::service::testing {
namespace {

// Runs the publish command against the data directory of a service that is already running, then
// asks that service over HTTP what it offers. The two meet only in that directory, so a new build
// has to appear without a restart. The tests cover the state before publishing, a good build
// followed from manifest to archive, and refused input that must leave nothing behind. The
// signature text below is what the publish command accepts as a signature file.
constexpr const char* kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUQzcplSQCKfOQ3a\n"
    "trusted comment: timestamp:1770000000\tfile:build.tar.gz\n"
    "AAAA\n";

class ReleasesTest : public ::testing::Test {
 protected:
  // The command goes through the shell, so `arguments` is shell text and callers quote their own
  // paths. WEXITSTATUS takes the exit code out of the status system() returns: 256 becomes 1.
  int publish(const std::string& arguments) {
    const std::string command = std::string(VMR_PUBLISH_RELEASE_BINARY) + " --data-dir '" +
                                service_.data_dir().string() + "' " + arguments + " >/dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
  }

  // GoogleTest builds a new fixture for each test, so each one starts with its own service and
  // nothing a different test published.
  RunningService service_;
};

TEST_F(ReleasesTest, NothingPublishedAnswersNoContent) {
  auto result = service_.client().Get("/releases/linux/latest.json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 204);
  EXPECT_TRUE(result->body.empty());
}

TEST_F(ReleasesTest, APublishedBuildIsOfferedWithItsSignature) {
  const auto archive =
      service_.dir().write("out/vellumora-desktop-26.2.12-linux-x86_64.tar.gz", "archive bytes");
  const auto signature = service_.dir().write("out/build.minisig", kSignature);
  ASSERT_EQ(publish("--version 26.2.12 --notes 'Faster lists' --signature '" + signature.string() + "' '" +
                    archive.string() + "'"),
            0);

  auto manifest_reply = service_.client().Get("/releases/linux/latest.json");
  ASSERT_TRUE(manifest_reply);
  ASSERT_EQ(manifest_reply->status, 200);
  const auto manifest = nlohmann::json::parse(manifest_reply->body);
  EXPECT_EQ(manifest["version"], "26.2.12");
  EXPECT_EQ(manifest["notes"], "Faster lists");
  const auto& entry = manifest["platforms"]["linux-x86_64"];
  // The address is a path on the service itself, made of the version and the archive's own file
  // name. The request below uses it as it stands, which proves that the manifest leads to the
  // file.
  EXPECT_EQ(entry["url"], "/releases/linux/26.2.12/vellumora-desktop-26.2.12-linux-x86_64.tar.gz");
  // The signature file's text, in Base64.
  EXPECT_EQ(entry["signature"].get<std::string>().substr(0, 8), "dW50cnVz");

  auto archive_reply = service_.client().Get(entry["url"].get<std::string>());
  ASSERT_TRUE(archive_reply);
  EXPECT_EQ(archive_reply->status, 200);
  EXPECT_EQ(archive_reply->body, "archive bytes");
}

TEST_F(ReleasesTest, PublishingRefusesBadInputAndServingStaysInsideTheFolder) {
  const auto archive = service_.dir().write("out/build.tar.gz", "archive bytes");
  const auto signature = service_.dir().write("out/build.minisig", kSignature);
  const auto not_signature = service_.dir().write("out/other.txt", "hello");
  // The shared tail holds a valid signature and archive, so each case that uses it can fail only
  // for its version or platform.
  const std::string sig = " --signature '" + signature.string() + "' '" + archive.string() + "'";
  struct Case {
    const char* name;
    std::string arguments;
  };
  const Case cases[] = {
      {"garbage version", "--version garbage" + sig},
      {"path in version", "--version ../../26.2.12" + sig},
      {"overlong version", "--version 26.2.12-" + std::string(10000, 'a') + sig},
      {"not a signature",
       "--version 26.2.12 --signature '" + not_signature.string() + "' '" + archive.string() + "'"},
      {"platform with a path", "--platform ../x --version 26.2.12" + sig},
  };
  for (const Case& c : cases) EXPECT_NE(publish(c.arguments), 0) << c.name;
  // Still 204 after all the refusals: a failed publish leaves no manifest that clients could pick
  // up.
  auto manifest_reply = service_.client().Get("/releases/linux/latest.json");
  ASSERT_TRUE(manifest_reply);
  EXPECT_EQ(manifest_reply->status, 204);

  service_.dir().write("data/secret.txt", "not for download");
  // The first path names a build that was refused. In the second, %2F hides a slash inside one URL
  // segment, so decoding it yields `../secret.txt`. Either 404 or 400 counts as a refusal.
  for (const char* path :
       {"/releases/linux/26.2.12/build.tar.gz", "/releases/..%2Fsecret.txt/x/y", "/releases/linux/x/y/z"}) {
    auto result = service_.client().Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_TRUE(result->status == 404 || result->status == 400) << path << " " << result->status;
  }
}

}  // namespace
}  // namespace vmr::service::testing
