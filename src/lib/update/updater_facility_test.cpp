// The updater's separate download and install operations, through the bridge as the page calls them.
#include "update/updater_facility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "bridge/test_bridge.h"
#include "core/base64.h"
#include "update/test_archive.h"
#include "update/test_keys.h"
#include "update/test_server.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RecordingReply;

// Runs the facility from end to end: a temporary install at 26.2.11, an archive of 26.2.12 signed
// with a fresh key, a local server for both manifest and archive, and a queue in place of the main
// loop. Work posted to the main thread runs only while a test pumps that queue.
class UpdaterFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Signing uses the real minisign tool, so without it the tests are skipped. TearDown still
    // runs then, and copes with a facility that was never created.
    if (std::system("command -v minisign >/dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "old/bin");
    testing::write_text(dir_ / "old/bin/vellumora", "#!/bin/sh\necho 26.2.11\n");
    // The script acts as the installed program, so it needs the execute bit.
    fs::permissions(dir_ / "old/bin/vellumora", fs::perms::owner_all);
    ASSERT_TRUE(layout_.adopt("26.2.11", dir_ / "old"));

    keys_ = testing::MinisignKeys::generate(dir_, "build");
    // The order matters: the signature covers the archive's bytes, so the file is complete before
    // it is read for serving and signed.
    testing::write_archive(dir_ / "build.tar.gz", testing::build_entries("26.2.12"));
    archive_ = testing::read_text(dir_ / "build.tar.gz");
    offer(keys_.sign(dir_ / "build.tar.gz"));
    server_.on_archive([this](httplib::Response& r) {
      // Blocks the server's thread, not the test's, which keeps a download in flight for as long
      // as a test wants.
      if (const auto* gate = gate_.load()) gate->wait();
      r.set_content(archive_, "application/gzip");
    });

    auto key = MinisignPublicKey::parse(base64_encode(testing::read_text(keys_.public_file)));
    ASSERT_TRUE(key);
    facility_ = std::make_unique<UpdaterFacility>(
        HttpScope::create(server_.origin()).value(),
        UpdaterConfig{server_.origin() + "/releases/linux/latest.json", "26.2.11", key.value()}, layout_,
        [this](std::function<void()> task) { main_.post(std::move(task)); },
        [this](const std::string& channel, const json& event) {
          events_.push_back(channel + ":" + event["event"].get<std::string>());
        });
    facility_->register_ops(bridge_);
  }
  void TearDown() override {
    // The facility goes first, so its workers can finish and its kept downloads are removed while
    // the directory still exists.
    facility_.reset();
    fs::remove_all(dir_);
  }

  // The manifest carries the signature file's text in Base64.
  void offer(const std::string& signature) {
    // Uses the flat manifest form, with `url` and `signature` at the top level and no `platforms`
    // map.
    server_.on_manifest(
        [manifest =
             json{{"version", "26.2.12"}, {"url", "/build.tar.gz"}, {"signature", base64_encode(signature)}}
                 .dump()](httplib::Response& r) { r.set_content(manifest, "application/json"); });
  }

  // Starts an operation; its reply is answered on a later pump of the main queue (or at once).
  std::shared_ptr<RecordingReply> start(const std::string& op, json args = json::object()) {
    auto reply = std::make_shared<RecordingReply>();
    bridge_.dispatch({{"kind", "facility"}, {"facility", "updater"}, {"op", op}, {"args", args}}, reply);
    return reply;
  }
  // Pumps the main queue until the reply arrives, which also runs other tasks waiting there, such
  // as download events.
  std::shared_ptr<RecordingReply> call(const std::string& op, json args = json::object()) {
    auto reply = start(op, std::move(args));
    EXPECT_TRUE(main_.run_until([&] { return reply->sent(); })) << op << " never answered";
    return reply;
  }
  std::int64_t check() {
    auto reply = call("check");
    EXPECT_FALSE(reply->error) << *reply->error;
    // Ids start at 1, so the 0 returned when no update was offered matches no handle.
    return reply->value.is_object() ? reply->value.value("rid", std::int64_t{0}) : 0;
  }

  // Installed builds are directories under versions(), so a regular file there is a downloaded
  // archive that was kept or left behind.
  std::vector<std::string> downloads_on_disk() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(layout_.versions()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename());
    return names;
  }
  // The link's target ends in the version, so a target of .../26.2.12 reads as "26.2.12".
  std::string current_version() const { return fs::read_symlink(layout_.current_link()).filename(); }

  const fs::path dir_ = fs::temp_directory_path() / ("vmr-updater-" + std::to_string(::getpid()));
  InstallLayout layout_{dir_ / "root"};
  testing::MinisignKeys keys_;
  std::string archive_;
  std::atomic<const std::shared_future<void>*> gate_ = nullptr;  // holds the archive back while set
  // Declared after archive_ and gate_, which its handler reads, and therefore destroyed before
  // them.
  testing::UpdateServer server_;
  testing::MainQueue main_;
  testing::NoPlatform platform_;
  FsScope scope_;
  CommandContext commands_{platform_, scope_, {}};
  Bridge bridge_{commands_};
  std::vector<std::string> events_;
  // Declared last so that it is destroyed first, while the queue and event list its callbacks use
  // are still there.
  std::unique_ptr<UpdaterFacility> facility_;
};

TEST_F(UpdaterFacilityTest, DownloadsThenInstallsInTwoCalls) {
  const std::int64_t rid = check();
  auto downloaded = call("download", {{"rid", rid}, {"channel", "progress"}});
  ASSERT_FALSE(downloaded->error) << *downloaded->error;
  // Events and the reply are separate tasks on the queue, so the test waits for the last event
  // instead of assuming it came before the reply.
  ASSERT_TRUE(main_.run_until([&] { return !events_.empty() && events_.back() == "progress:Finished"; }));
  EXPECT_EQ(events_.front(), "progress:Started");
  EXPECT_EQ(downloads_on_disk().size(), 1u) << "the verified download is kept for install";
  EXPECT_EQ(current_version(), "26.2.11") << "a download installs nothing";
  EXPECT_FALSE(facility_->restart_executable());

  auto installed = call("install", {{"rid", rid}});
  ASSERT_FALSE(installed->error) << *installed->error;
  EXPECT_EQ(current_version(), "26.2.12");
  EXPECT_EQ(facility_->restart_executable(), layout_.current_executable().string());
  EXPECT_TRUE(downloads_on_disk().empty());
  // The successful install erased the handle, so the refusal speaks of a closed handle and not of
  // a missing download.
  EXPECT_EQ(call("install", {{"rid", rid}})->error, "更新句柄已关闭") << "a handle installs once";
}

TEST_F(UpdaterFacilityTest, InstallNeedsAVerifiedDownloadOfAnOpenHandle) {
  struct Case {
    const char* what;
    std::function<std::int64_t()> prepare;  // gives the handle to install
    const char* refusal;
  };
  // Each `prepare` runs inside the loop, against the state the previous cases left. The first
  // three take ids 1 to 3, so 999 was never given out.
  const std::vector<Case> cases = {
      {"never downloaded", [&] { return check(); }, "更新包尚未下载"},
      {"download refused by the signature check",
       [&] {
         // The signature is genuine for these very bytes but made with another key, so only the
         // comparison of keys can refuse it.
         offer(testing::MinisignKeys::generate(dir_, "other").sign(dir_ / "build.tar.gz"));
         const std::int64_t rid = check();
         EXPECT_EQ(call("download", {{"rid", rid}})->error, "更新包签名来自未知的密钥");
         // Restores the good manifest for the cases that follow. The handle keeps the offer from
         // its own check, so it gains nothing from this.
         offer(keys_.sign(dir_ / "build.tar.gz"));
         return rid;
       },
       "更新包尚未下载"},
      {"closed after its download",
       [&] {
         const std::int64_t rid = check();
         EXPECT_FALSE(call("download", {{"rid", rid}})->error);
         EXPECT_FALSE(call("close", {{"rid", rid}})->error);
         return rid;
       },
       "更新句柄已关闭"},
      {"never given out", [] { return std::int64_t{999}; }, "更新句柄已关闭"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t rid = c.prepare();
    EXPECT_EQ(call("install", {{"rid", rid}})->error, c.refusal);
    EXPECT_EQ(current_version(), "26.2.11");
    EXPECT_TRUE(downloads_on_disk().empty());
    EXPECT_FALSE(facility_->restart_executable());
  }
}

TEST_F(UpdaterFacilityTest, ASecondOperationWhileADownloadRunsIsRefused) {
  const std::int64_t rid = check();
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  // The server reads the gate through this pointer to a local, so it is cleared again before the
  // test ends.
  gate_ = &gate;
  // `busy` is set during the dispatch itself, before the worker starts, so the refusals below do
  // not depend on timing.
  auto first = start("download", {{"rid", rid}});
  // `close` is not in this list because it is allowed while another operation runs.
  for (const char* op : {"download", "install", "download_and_install", "check"})
    EXPECT_EQ(call(op, {{"rid", rid}})->error, "另一个更新操作正在进行") << op;
  open.set_value();
  ASSERT_TRUE(main_.run_until([&] { return first->sent(); }));
  EXPECT_FALSE(first->error) << *first->error;
  gate_ = nullptr;
  EXPECT_FALSE(call("install", {{"rid", rid}})->error) << "the first download stands";
  EXPECT_EQ(current_version(), "26.2.12");
}

TEST_F(UpdaterFacilityTest, AHandleClosedWhileItsDownloadRunsLeavesNothingBehind) {
  const std::int64_t rid = check();
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  gate_ = &gate;
  auto download = start("download", {{"rid", rid}});
  // Closing succeeds at once, although the archive is still held back.
  EXPECT_FALSE(call("close", {{"rid", rid}})->error);
  open.set_value();
  ASSERT_TRUE(main_.run_until([&] { return download->sent(); }));
  gate_ = nullptr;
  // The finished download found its handle gone and removed its own file.
  EXPECT_TRUE(downloads_on_disk().empty());
  EXPECT_EQ(call("install", {{"rid", rid}})->error, "更新句柄已关闭");
  EXPECT_EQ(current_version(), "26.2.11");
}

}  // namespace
}  // namespace vmr
