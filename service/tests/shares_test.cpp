// Paper shares over HTTP: the owner's create, list and revoke; the public launch, redeem and file
// steps with their single use, expiry, revocation and attempt limits; secrets never stored as sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// Holds one raw HTTP reply. Status 0 means that no reply came at all, so any status check on it
// fails.
struct Answer {
  int status = 0;
  std::string body;
  // Yields null when the body is not a JSON object or has no detail field, so comparing it with an
  // expected message fails the check instead of throwing.
  json detail() const {
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed.value("detail", json()) : json();
  }
  // Parsing is set not to throw: a body that is not JSON, such as PDF bytes, gives a discarded
  // value. Calling at() or value() with a key on that still throws, which ends the test.
  json value() const { return json::parse(body, nullptr, false); }
};

class SharesTest : public ::testing::Test {
 protected:
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // The lifetime of 7 days is what the expiry test later runs past.
  json share(const LibraryClient& who, const json& paper, const std::string& variant = "original") const {
    LibraryAnswer made = who.post(shares_path(paper), {{"variant", variant}, {"expires_in_days", 7}});
    EXPECT_EQ(made.status, 201) << made.detail();
    return made.body;
  }
  static std::string shares_path(const json& paper) {
    return "/api/papers/" + std::to_string(paper.at("id").get<std::int64_t>()) + "/shares";
  }
  Answer post_public(const std::string& public_id, const std::string& step, const json& body,
                     const std::string& from = "") const {
    httplib::Headers headers;
    if (!from.empty()) headers.emplace("X-Forwarded-For", from);
    httplib::Result result = service_.client().Post(("/api/public/shares/" + public_id + "/" + step).c_str(),
                                                    headers, body.dump(), "application/json");
    // The result is false when the request got no response, and reading its status then would be
    // invalid.
    return result ? Answer{result->status, result->body} : Answer{};
  }
  Answer launch(const json& made, const std::string& from = "") const {
    return post_public(made.at("public_id"), "launch", {{"secret", made.at("share_secret")}}, from);
  }
  Answer redeem(const json& made, const std::string& code) const {
    return post_public(made.at("public_id"), "redeem", {{"code", code}});
  }
  Answer file(const json& made, const std::string& token) const {
    httplib::Result result = service_.client().Get(
        ("/api/public/shares/" + made.at("public_id").get<std::string>() + "/file").c_str(),
        {{"Authorization", "Bearer " + token}});
    return result ? Answer{result->status, result->body} : Answer{};
  }
  // Launch and redeem in one go: the session token.
  std::string open(const json& made) const {
    // Launches afresh on each call, so a share can be opened repeatedly although each launch code
    // is redeemed once. A reply lacking the expected field gives an empty code or token.
    Answer launched = launch(made);
    EXPECT_EQ(launched.status, 200) << launched.body;
    Answer redeemed = redeem(made, launched.value().value("launch_code", ""));
    EXPECT_EQ(redeemed.status, 200) << redeemed.body;
    return redeemed.value().value("session_token", "");
  }

  // Members are built in this order and each needs earlier ones: the service takes the clock, the
  // clients take the service, and the paper needs Ana's client and the PDF bytes. The service
  // shares this clock, so advancing it moves the service's time.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  RunningService service_{ServiceSetup{false, true, {}, {}, clock_}};
  LibraryClient ana_{service_, "ana@example.com"};
  LibraryClient ben_{service_, "ben@example.com"};
  std::string pdf_ = make_pdf("Shared", {"Ana"}, 1);
  json paper_ = ana_.upload_pdf(ana_.system_group(), "shared.pdf", pdf_);
};

TEST_F(SharesTest, ALinkOpensTheOriginalOnceThroughLaunchRedeemAndFile) {
  json made = share(ana_, paper_);
  EXPECT_EQ(made.at("variant"), "original");
  EXPECT_TRUE(made.at("revoked_at").is_null());
  // At 6 bits a character, 43 characters are the fewest that hold 256 bits: 42 give 252, 43 give
  // 258.
  EXPECT_GE(made.at("share_secret").get<std::string>().size(), 43u);  // 256 random bits
  EXPECT_GE(made.at("public_id").get<std::string>().size(), 16u);

  Answer launched = launch(made);
  ASSERT_EQ(launched.status, 200) << launched.body;
  EXPECT_EQ(launched.value().at("filename"), "shared.pdf");
  std::string code = launched.value().at("launch_code");
  EXPECT_GE(code.size(), 24u);

  Answer redeemed = redeem(made, code);
  ASSERT_EQ(redeemed.status, 200) << redeemed.body;
  EXPECT_EQ(redeemed.value().at("variant"), "original");
  Answer again = redeem(made, code);
  EXPECT_EQ(again.status, 404) << "a launch code is good for one redeem only";

  Answer bytes = file(made, redeemed.value().at("session_token"));
  ASSERT_EQ(bytes.status, 200) << bytes.body;
  EXPECT_EQ(bytes.body, pdf_);
}

TEST_F(SharesTest, LaunchCodesAndSessionsExpire) {
  json made = share(ana_, paper_);
  std::string code = launch(made).value().at("launch_code");
  // Shows only that a code is dead after 91 seconds, not where the exact limit lies.
  clock_->advance(std::chrono::seconds(91));
  EXPECT_EQ(redeem(made, code).status, 404);

  // The expired code did not harm the share, which can be launched again. Half an hour later the
  // session alone has run out, hence 401.
  std::string token = open(made);
  clock_->advance(std::chrono::seconds(31 * 60));
  EXPECT_EQ(file(made, token).status, 401);

  // The clock is now 7 days, 32 minutes and 31 seconds past the share's creation, beyond its 7
  // days. Expiry has its own status and message, unlike revocation.
  clock_->advance(std::chrono::hours(7 * 24));
  Answer late = launch(made);
  EXPECT_EQ(late.status, 410);
  EXPECT_EQ(late.detail(), "分享链接已过期");
}

TEST_F(SharesTest, RevokingEndsLaunchRedeemAndFileAtOnce) {
  json made = share(ana_, paper_);
  std::string token = open(made);
  // This second code stays unredeemed, so its refusal below can only come from the revocation. The
  // file check that follows does the same for the session token.
  std::string code = launch(made).value().at("launch_code");
  ASSERT_EQ(file(made, token).status, 200);

  EXPECT_EQ(ana_.del("/api/shares/" + std::to_string(made.at("id").get<std::int64_t>())).status, 204);
  // All three requests run while the list is built, after the revocation. The file step now
  // answers 404, not the 401 of an expired session.
  for (const Answer& refused : {launch(made), redeem(made, code), file(made, token)}) {
    EXPECT_EQ(refused.status, 404) << refused.body;
    EXPECT_EQ(refused.detail(), "分享链接不存在或已被撤销");
  }
  // A revoked share stays in the owner's list, marked by its revocation time.
  json listed = ana_.get(shares_path(paper_)).body;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].at("revoked_at").is_null());
}

TEST_F(SharesTest, ForgedAndForeignRequestsAreRefusedWithoutTellingAnything) {
  json made = share(ana_, paper_);
  const std::string id = made.at("public_id");
  struct Case {
    const char* name;
    std::string public_id;
    json body;
  };
  // Every case must get the same status and message, so a caller cannot tell a wrong secret from
  // an unknown share. The case with "!" keeps the whole real secret, which would catch a check
  // that compares only its beginning.
  const std::vector<Case> cases = {
      {"wrong secret", id, {{"secret", std::string(43, 'A')}}},
      {"short secret", id, {{"secret", std::string(19, 'A')}}},
      {"secret past 256 characters", id, {{"secret", std::string(1000, 'A')}}},
      {"secret outside the alphabet", id, {{"secret", made.at("share_secret").get<std::string>() + "!"}}},
      {"unknown public id", std::string(22, 'x'), {{"secret", made.at("share_secret")}}},
      {"public id too short", id.substr(0, 15), {{"secret", made.at("share_secret")}}},
  };
  for (const Case& c : cases) {
    Answer refused = post_public(c.public_id, "launch", c.body);
    EXPECT_EQ(refused.status, 404) << c.name;
    EXPECT_EQ(refused.detail(), "分享链接不存在或已被撤销") << c.name;
  }
  // A body without the secret field is a malformed request, answered 400 and not 404.
  EXPECT_EQ(post_public(id, "launch", json::object()).status, 400);
  EXPECT_EQ(redeem(made, std::string(43, 'B')).status, 404);
  EXPECT_EQ(file(made, std::string(43, 'C')).status, 401);

  json bens = ben_.upload_pdf(ben_.system_group(), "bens.pdf", make_pdf("Ben", {}, 1));
  // Another user's paper or share answers 404, not 403, which would confirm that it exists.
  EXPECT_EQ(ana_.post(shares_path(bens), {{"variant", "original"}}).status, 404);
  EXPECT_EQ(ana_.get(shares_path(bens)).status, 404);
  EXPECT_EQ(ben_.del("/api/shares/" + std::to_string(made.at("id").get<std::int64_t>())).status, 404);
  EXPECT_EQ(launch(made).status, 200) << "Ben's refused revoke left Ana's share alone";
  EXPECT_EQ(ana_.post(shares_path(paper_), {{"variant", "copied"}}).status, 400);
  EXPECT_EQ(ana_.post(shares_path(paper_), {{"variant", "original"}, {"expires_in_days", 31}}).status, 400);
}

TEST_F(SharesTest, TooManyAttemptsAnswer429PerShareAndPerAddress) {
  json made = share(ana_, paper_);
  json wrong = {{"secret", std::string(43, 'A')}};
  // Thirty wrong secrets use up the share's allowance. The next launch carries the right secret
  // and is still refused, so the limit holds whatever the secret.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(post_public(made.at("public_id"), "launch", wrong).status, 404) << i;
  Answer limited = launch(made);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.detail(), "打开次数过多，请稍后再试");

  // Guessing at public ids from one address runs into the address's limit.
  int refused = 0;
  // Each id is tried once, from "…a0" to "…a69", so no single id's count can reach 30. The test
  // asks that some tries are refused, not how many.
  for (int i = 0; i < 70; ++i) {
    if (post_public(std::string(20, 'a') + std::to_string(i), "launch", wrong).status == 429) ++refused;
  }
  EXPECT_GT(refused, 0);
  clock_->advance(std::chrono::minutes(11));
  EXPECT_EQ(launch(made).status, 200) << "the limits reopen after their window";
}

TEST_F(SharesTest, TheAnnotatedShareIsFrozenWhenMadeAndSecretsAreStoredOnlyHashed) {
  const std::string path =
      "/api/papers/" + std::to_string(paper_.at("id").get<std::int64_t>()) + "/annotations";
  json note = {
      {"page", 1},          {"kind", "note"},
      {"color", "#FFD400"}, {"rects", json::array({{{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.05}}})},
      {"text", ""},         {"comment", "FROZEN-NOTE"}};
  ASSERT_EQ(ana_.post(path, note).status, 201);
  json made = share(ana_, paper_, "annotated");
  // Reuses the same note with another text, so the two marks differ only in the comment searched
  // for below.
  note["comment"] = "LATER-NOTE";
  ASSERT_EQ(ana_.post(path, note).status, 201);

  std::string token = open(made);
  Answer bytes = file(made, token);
  ASSERT_EQ(bytes.status, 200) << bytes.body;
  // Searches the raw PDF bytes. Finding the first note shows that such text is readable there,
  // which gives the absence of the second one its meaning.
  EXPECT_NE(bytes.body.find("FROZEN-NOTE"), std::string::npos);
  EXPECT_EQ(bytes.body.find("LATER-NOTE"), std::string::npos) << "marks made after the share stay out";

  // A code that has not been redeemed, so it is still usable when the database is read.
  std::string code = launch(made).value().at("launch_code");
  std::string stored;
  // The service is still running, and SQLite keeps recent commits in the -wal file until a
  // checkpoint, so the main file alone could miss the new records. A file that cannot be opened
  // adds nothing.
  for (const char* name : {"vellumora.db", "vellumora.db-wal"}) {
    std::ifstream database(service_.data_dir() / name, std::ios::binary);
    stored.append(std::istreambuf_iterator<char>(database), std::istreambuf_iterator<char>());
  }
  // Without this check an empty read would let every search below pass.
  ASSERT_FALSE(stored.empty());
  for (const std::string& secret : {made.at("share_secret").get<std::string>(), code, token}) {
    EXPECT_EQ(stored.find(secret), std::string::npos);
  }
}

TEST_F(SharesTest, DeletingAPaperRemovesItsFrozenCopiesAtOnce) {
  const std::filesystem::path frozen = service_.data_dir() / "shares";
  // Needs the folder to exist, since directory_iterator throws otherwise; it is first called after
  // shares are made.
  auto frozen_copies = [&] {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(frozen))
      count += entry.path().extension() == ".pdf";
    return count;
  };
  struct Case {
    const char* how;
    // Builds the path to DELETE from the doomed paper and its group; each case uses one of the
    // two.
    std::function<std::string(const json& paper, std::int64_t group)> deletion;
  };
  const std::vector<Case> cases = {
      {"the paper",
       [](const json& paper, std::int64_t) {
         return "/api/papers/" + std::to_string(paper.at("id").get<std::int64_t>());
       }},
      {"its group", [](const json&, std::int64_t group) { return "/api/groups/" + std::to_string(group); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::int64_t group = ana_.create_group(std::string("group for ") + c.how);
    json doomed = ana_.upload_pdf(group, "doomed.pdf", pdf_);
    // Ana's other paper lies outside the doomed group. One copy for it and two for the doomed
    // paper make 3, so each share has its own file.
    json kept = share(ana_, paper_, "annotated");
    share(ana_, doomed, "annotated");
    share(ana_, doomed, "annotated");
    ASSERT_EQ(frozen_copies(), 3u);

    LibraryAnswer deleted = ana_.del(c.deletion(doomed, group));
    ASSERT_LT(deleted.status, 300) << deleted.detail();
    EXPECT_EQ(frozen_copies(), 1u) << "the deleted paper's copies are gone, the other paper's stays";
    EXPECT_EQ(file(kept, open(kept)).status, 200);
    // Revoking also removes the frozen copy. That brings the count back to 0, which the next round
    // needs to reach exactly 3 again.
    ASSERT_EQ(ana_.del("/api/shares/" + std::to_string(kept.at("id").get<std::int64_t>())).status, 204);
    ASSERT_EQ(frozen_copies(), 0u);
  }
}

}  // namespace
}  // namespace vmr::service::testing
