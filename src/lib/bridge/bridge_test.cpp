/*
 * Sends hand-written envelopes through a real `Bridge` and reads the outcome from a reply that
 * records it. The fixture gives the bridge a platform that should stay untouched, so a call that
 * slips past the checks to a folder picker or a browser fails the test. The single-answer rule of
 * `Reply` and the caller check are tested directly, without a bridge.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "bridge/permissions.h"

namespace vmr {
namespace {

using nlohmann::json;

class RecordingReply final : public Reply {
 public:
  json value;
  std::string error;
  // Counts what gets past the sent flag in `Reply`, not the calls to `ok` and `fail`.
  int answers = 0;

 protected:
  void send_value(const json& v) override {
    value = v;
    ++answers;
  }
  void send_error(const std::string& e) override {
    error = e;
    ++answers;
  }
};

// Commands that must never run in these tests.
class UnusedPlatform final : public Platform {
 public:
  Result<std::filesystem::path> home_dir() const override { return Error{"unused"}; }
  Result<std::filesystem::path> app_config_dir() const override { return Error{"unused"}; }
  std::optional<std::filesystem::path> pick_folder(std::string_view) override {
    ADD_FAILURE();
    return std::nullopt;
  }
  void open_url(std::string_view, ToolDone done) override {
    ADD_FAILURE();
    // Still answers after recording the failure, so the waiting command can finish.
    done(0);
  }
  Result<int> open_url_in_browser(std::string_view, std::string_view) override {
    ADD_FAILURE();
    return 0;
  }
};

struct BridgeFixture : testing::Test {
  // The order of these members matters: the context refers to the platform and the scope, and the
  // bridge to the context, so each must be built before, and destroyed after, the one that uses
  // it.
  UnusedPlatform platform;
  FsScope scope;
  CommandContext context{platform, scope, {}};
  Bridge bridge{context};

  std::shared_ptr<RecordingReply> call(const json& envelope) {
    auto reply = std::make_shared<RecordingReply>();
    bridge.dispatch(envelope, reply);
    return reply;
  }
};

TEST_F(BridgeFixture, AnswersEveryMalformedOrUnknownCallWithAnError) {
  // The cases follow the order of the checks in `dispatch`. `updater.check` is in the permission
  // set but has no handler in this fixture, so it gets further than `fs.remove` and fails at the
  // handler lookup.
  const std::vector<std::pair<json, std::string>> cases{
      {json("text"), "`kind`"},
      {json{{"kind", "other"}}, "`kind`"},
      {json{{"kind", "command"}}, "`command` must be a string"},
      {json{{"kind", "command"}, {"command", "no_such_command"}, {"args", json::object()}},
       "command no_such_command not found"},
      {json{{"kind", "command"}, {"command", "open_external_url"}, {"args", {{"url", 5}}}},
       "invalid args `url`"},
      {json{{"kind", "command"},
            {"command", "find_local_pdf"},
            {"args", {{"paperId", "42"}, {"filename", "a"}}}},
       "invalid args `paperId`"},
      {json{{"kind", "facility"}, {"facility", "fs"}, {"op", "remove"}}, "fs.remove not allowed"},
      {json{{"kind", "facility"}, {"facility", "shell"}, {"op", "execute"}}, "facility `shell` not allowed"},
      {json{{"kind", "facility"}, {"facility", "updater"}, {"op", "check"}}, "not available in this build"},
  };
  for (const auto& [envelope, expected] : cases) {
    auto reply = call(envelope);
    EXPECT_EQ(reply->answers, 1) << envelope;
    EXPECT_NE(reply->error.find(expected), std::string::npos) << envelope << " -> " << reply->error;
  }
}

TEST_F(BridgeFixture, RunsAnAllowedFacilityOpWithItsArguments) {
  // Echoes its arguments, so the reply shows exactly what the handler was given.
  bridge.add_facility_op("app", "version", [](const json& args, ReplyPtr reply) { reply->ok(args); });
  auto reply = call({{"kind", "facility"}, {"facility", "app"}, {"op", "version"}, {"args", {{"x", 1}}}});
  EXPECT_EQ(reply->value, (json{{"x", 1}}));
  EXPECT_TRUE(reply->error.empty());
}

TEST(Reply, IsSentOnlyOnce) {
  RecordingReply reply;
  reply.ok(1);
  // `ok` has already set the sent flag, so this text never reaches `send_error` and the count
  // stays at 1.
  reply.fail("late");
  EXPECT_EQ(reply.answers, 1);
  EXPECT_EQ(reply.value, 1);
}

TEST(CheckCaller, AdmitsOnlyTheMainWindowOnTheAppOriginWithTheToken) {
  constexpr std::string_view app = "vellumora-app://app";
  // Each refusal below changes one input of this admitted call, so it exercises one check at a
  // time.
  EXPECT_TRUE(check_caller("main", app, app, true).ok());
  EXPECT_FALSE(check_caller("main", app, app, false).ok());
  EXPECT_FALSE(check_caller("other", app, app, true).ok());
  const auto framed = check_caller("main", "http://127.0.0.1:8001", app, true);
  ASSERT_FALSE(framed.ok());
  EXPECT_NE(framed.error().message.find("http://127.0.0.1:8001"), std::string::npos);
}

}  // namespace
}  // namespace vmr
