// The announcement, page-view analytics and the administration overview, end to end over HTTP, plus
// the command-line options that set the announcement and promote an administrator at start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/options.h"
#include "db/database.h"
#include "db/statement.h"
#include "shell/page_views.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using std::chrono::hours;

// Password of the accounts that sign_in() registers; the demo account has its own.
constexpr const char* kPassword = "correct horse";
constexpr const char* kDay1 = "2026-02-02";  // the ManualClock's first day
constexpr const char* kDay2 = "2026-02-03";

// What the service answers while nothing is stored. Tests compare the whole object, so a missing
// or extra field fails too.
const json kNoAnnouncement = {
    {"enabled", false}, {"text", ""}, {"maintenance", false}, {"full_maintenance", false}};

// Builds the JSON form both for sending and for comparing with replies.
json announcement(bool enabled, const std::string& text, bool maintenance = false, bool full = false) {
  return {{"enabled", enabled}, {"text", text}, {"maintenance", maintenance}, {"full_maintenance", full}};
}

// Status 0 means that no reply came. A body that is not JSON, such as the empty one of a 204, is
// held as a discarded value, for which detail() gives an empty string.
struct Answer {
  int status = 0;
  json body;

  std::string detail() const { return body.is_object() ? body.value("detail", "") : ""; }
};

// A client of one running service: plain requests, with or without a bearer token.
class Api {
 public:
  // Keeps only a reference, so the service must outlive this object.
  explicit Api(const RunningService& service) : service_(service) {}

  // The body goes out with PUT and POST only. Any method other than GET, PUT and POST is sent as
  // DELETE.
  Answer send(const std::string& method, const std::string& path, const std::string& token = "",
              const std::string& body = "", httplib::Headers headers = {}) const {
    // The headers are taken by value so that the token can be added without touching the caller's.
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Client client = service_.client();
    httplib::Result result = method == "GET"    ? client.Get(path, headers)
                             : method == "PUT"  ? client.Put(path, headers, body, "application/json")
                             : method == "POST" ? client.Post(path, headers, body, "application/json")
                                                : client.Delete(path, headers);
    if (!result) return {};
    return {result->status, json::parse(result->body, nullptr, false)};
  }

  // Registers (without a code) when asked and signs in on the desktop: the access token.
  std::string sign_in(const std::string& email, const std::string& password = kPassword,
                      bool register_first = true) const {
    // Pass false for an account that already exists, such as the demo account or one left by an
    // earlier run on the same data folder.
    if (register_first) {
      json account = {{"email", email}, {"password", password}, {"full_name", "Ana"}, {"code", ""}};
      EXPECT_EQ(send("POST", "/api/auth/register", "", account.dump()).status, 201);
    }
    json credentials = {{"email", email}, {"password", password}, {"client", "desktop"}};
    Answer tokens = send("POST", "/api/auth/login", "", credentials.dump());
    // A failed sign-in is recorded but does not stop the test; if the reply is an object without a
    // token, the caller gets an empty string.
    EXPECT_EQ(tokens.status, 200) << tokens.detail();
    return tokens.body.value("access_token", "");
  }

  // The query is appended as it stands, so callers supply the "?path=" part and any
  // percent-encoding. With an empty referer no Referer header is sent.
  Answer page_view(const std::string& query, const std::string& referer = "") const {
    httplib::Headers headers;
    if (!referer.empty()) headers.emplace("Referer", referer);
    return send("POST", "/api/analytics/pageview" + query, "", "", headers);
  }

 private:
  const RunningService& service_;
};

// The service with a movable clock, the demo account made administrator by --admin-email, and an
// ordinary user.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest()
      : clock_(std::make_shared<ManualClock>()),
        service_(ServiceSetup{false,
                              true,
                              {},
                              [](app::Options& options) {
                                // Both settings are needed: the service refuses to start when the
                                // administrator's address has no account, as the ShellStart test
                                // shows, so the demo account must be seeded with it.
                                options.seed_demo = true;
                                options.shell.admin_email = accounts::kDemoEmail;
                              },
                              clock_}),
        api_(service_),
        admin_(sign_in_admin()),
        user_(api_.sign_in("ana@example.com")) {}

  // A new sign-in of the administrator, for after the clock has moved past the access token's life.
  std::string sign_in_admin() {
    // Reads the demo password from the running service, so service_ and api_ must be built before
    // admin_, as the member order ensures. It returns the token without storing it in admin_.
    return api_.sign_in(accounts::kDemoEmail, *service_.service().demo_account()->password, false);
  }

  // Reads the table through a connection of its own, beside the running service, to see what was
  // stored and not what the overview reports. The ORDER BY makes the rows comparable with a fixed
  // list.
  std::vector<std::tuple<std::string, std::string, std::int64_t>> page_view_rows() {
    vmr::Result<db::Connection> connection =
        db::Connection::open(service_.data_dir() / app::kDatabaseFileName);
    EXPECT_TRUE(connection);
    vmr::Result<db::Statement> rows =
        connection.value().prepare("SELECT day, path, views FROM page_views ORDER BY day, path");
    EXPECT_TRUE(rows);
    std::vector<std::tuple<std::string, std::string, std::int64_t>> found;
    // step() gives true while there is a row; the columns are read by position in the SELECT, from
    // 0.
    while (rows.value().step().value()) {
      found.emplace_back(rows.value().text(0), rows.value().text(1), rows.value().integer(2));
    }
    return found;
  }

  // Declaration order is construction order here: clock, service, client, then the two tokens,
  // which are fetched over HTTP and need all three.
  std::shared_ptr<ManualClock> clock_;
  RunningService service_;
  Api api_;
  std::string admin_;
  std::string user_;
};

TEST_F(ShellTest, AnnouncementStartsEmptyAndIsSetPerClientWithFallback) {
  for (const char* path : {"/api/announcement", "/api/announcement?client=web"}) {
    Answer initial = api_.send("GET", path);
    EXPECT_EQ(initial.status, 200);
    EXPECT_EQ(initial.body, kNoAnnouncement) << path;
  }

  json general = announcement(true, "系统将于今晚升级");
  Answer stored = api_.send("PUT", "/api/admin/announcement", admin_, general.dump());
  ASSERT_EQ(stored.status, 200) << stored.detail();
  EXPECT_EQ(stored.body, general);
  // Disabled on purpose: the desktop's own entry must win over the general one even when it is
  // switched off.
  json desktop = announcement(false, "桌面端维护中", true);
  ASSERT_EQ(api_.send("PUT", "/api/admin/announcement?client=desktop", admin_, desktop.dump()).status, 200);

  EXPECT_EQ(api_.send("GET", "/api/announcement").body, general);
  EXPECT_EQ(api_.send("GET", "/api/announcement?client=web").body, general);
  EXPECT_EQ(api_.send("GET", "/api/announcement?client=desktop").body, desktop);

  // Deleting one client's entry answers with what that client sees from now on, here the general
  // announcement.
  Answer removed = api_.send("DELETE", "/api/admin/announcement?client=desktop", admin_);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body, general);
  EXPECT_EQ(api_.send("GET", "/api/announcement?client=desktop").body, general);

  // An unknown client name is refused for reading and writing alike; it does not fall back to the
  // general entry.
  EXPECT_EQ(api_.send("GET", "/api/announcement?client=phone").status, 400);
  EXPECT_EQ(api_.send("PUT", "/api/admin/announcement?client=phone", admin_, general.dump()).status, 400);
}

TEST_F(ShellTest, AdministrationNeedsAnAdministrator) {
  EXPECT_EQ(api_.send("GET", "/api/auth/me", admin_).body.at("role"), "admin");
  EXPECT_EQ(api_.send("GET", "/api/auth/me", user_).body.at("role"), "user");

  // One body serves all endpoints, since send() leaves it out for GET and DELETE. The
  // administrator's PUT stores it, and the last check of the test looks for it.
  const std::string body = announcement(true, "x").dump();
  // The DELETE names a client that has no entry of its own and must still answer 200 to the
  // administrator.
  const std::vector<std::pair<std::string, std::string>> endpoints = {
      {"PUT", "/api/admin/announcement"},
      {"DELETE", "/api/admin/announcement?client=web"},
      {"GET", "/api/admin/overview"},
  };
  for (const auto& [method, path] : endpoints) {
    SCOPED_TRACE(method + " " + path);
    // A missing or unknown token gives 401, a valid token of an ordinary user 403. The
    // administrator's 200 for the same request shows that only the role made the difference.
    EXPECT_EQ(api_.send(method, path, "", body).status, 401);
    EXPECT_EQ(api_.send(method, path, "not-a-token", body).status, 401);
    Answer refused = api_.send(method, path, user_, body);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), "需要管理员权限");
    EXPECT_EQ(api_.send(method, path, admin_, body).status, 200);
  }
  // The refused attempts changed nothing: the last write was the administrator's.
  EXPECT_EQ(api_.send("GET", "/api/announcement").body, announcement(true, "x"));
}

TEST_F(ShellTest, AnnouncementBodiesAreChecked) {
  // Exactly at the limit; the last case adds one character to go past it.
  const std::string longest(shell::kMaxAnnouncementCharacters, 'x');
  // Each case breaks one rule: the body must be a JSON object with all the fields, the flags must
  // be real booleans and the text a string within the limit.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"not JSON", "{"},
      {"not an object", "[]"},
      {"string flag", R"({"enabled": "yes", "text": "", "maintenance": false, "full_maintenance": false})"},
      {"missing flag", R"({"enabled": true, "text": "", "maintenance": false})"},
      {"missing text", R"({"enabled": true, "maintenance": false, "full_maintenance": false})"},
      {"number text", R"({"enabled": true, "text": 5, "maintenance": false, "full_maintenance": false})"},
      {"2001 characters", announcement(true, longest + "x").dump()},
  };
  for (const auto& [name, body] : refused) {
    Answer answer = api_.send("PUT", "/api/admin/announcement", admin_, body);
    EXPECT_EQ(answer.status, 400) << name;
    EXPECT_FALSE(answer.detail().empty()) << name;
  }
  // No refused body may have been stored, not even in part.
  EXPECT_EQ(api_.send("GET", "/api/announcement").body, kNoAnnouncement);

  // The limit counts characters, not bytes: 2000 Chinese characters are 6000 bytes of UTF-8.
  std::string chinese;
  for (int i = 0; i < 2000; ++i) chinese += "维";
  json full = announcement(true, chinese, true, true);
  EXPECT_EQ(api_.send("PUT", "/api/admin/announcement", admin_, full.dump()).status, 200);
  EXPECT_EQ(api_.send("GET", "/api/announcement").body, full);
}

TEST_F(ShellTest, PageViewsAreCountedPerDayAndPage) {
  // One character past the longest page accepted, which is a slash and 511 more, as the PageKeys
  // test shows.
  const std::string long_path = "/" + std::string(512, 'a');  // 513 characters
  // Each entry is a query, a Referer and the expected status. A 204 does not tell whether the view
  // was counted: unusable Referers get it too. Only the stored rows checked below show that.
  const std::vector<std::tuple<std::string, std::string, int>> day1 = {
      {"", "http://127.0.0.1:8000/features?utm=mail#top", 204},
      {"", "https://vellumora.example/features/", 204},
      {"?path=/help", "", 204},
      {"", "https://vellumora.example/app/paper/2", 204},
      {"", "/app/group/1", 204},
      {"?path=%2F%E5%B8%AE%E5%8A%A9", "", 204},  // "/帮助"
      // Not counted: the console, unusable Referers, no page at all.
      {"", "https://vellumora.example/admin/users", 204},
      {"?path=/addmin", "", 204},
      {"", "https://vellumora.example" + long_path, 204},
      {"", "android-app://x", 204},
      {"", "", 204},
      // A page named outright must be one.
      {"?path=" + long_path, "", 400},
      {"?path=features", "", 400},
  };
  for (const auto& [query, referer, status] : day1) {
    EXPECT_EQ(api_.page_view(query, referer).status, status) << query << " " << referer;
  }
  clock_->advance(hours(24));
  // Both requests name the same page in different spellings, so the second day gets one row with 2
  // views.
  EXPECT_EQ(api_.page_view("?path=//features//").status, 204);
  EXPECT_EQ(api_.page_view("", "http://h/features").status, 204);

  using Row = std::tuple<std::string, std::string, std::int64_t>;
  // Six of the first day's requests were counted. The two /features addresses share one row, as do
  // the two pages under /app.
  EXPECT_EQ(page_view_rows(), (std::vector<Row>{{kDay1, "/app", 2},
                                                {kDay1, "/features", 2},
                                                {kDay1, "/help", 1},
                                                {kDay1, "/帮助", 1},
                                                {kDay2, "/features", 2}}));

  admin_ = sign_in_admin();
  Answer overview = api_.send("GET", "/api/admin/overview", admin_);
  ASSERT_EQ(overview.status, 200) << overview.detail();
  // The 8 views are 6 from the first day and 2 from the second; /features has 2 + 2 = 4. Pages
  // with equal views are expected in path order. The extra parentheses keep the macro from
  // splitting the braces at their commas.
  EXPECT_EQ(overview.body.at("page_views"), (json{{"today", 2},
                                                  {"last_7_days", 8},
                                                  {"top_paths",
                                                   {{{"path", "/features"}, {"views", 4}},
                                                    {{"path", "/app"}, {"views", 2}},
                                                    {{"path", "/help"}, {"views", 1}},
                                                    {{"path", "/帮助"}, {"views", 1}}}}}));

  // Seven days later the first day has left the window; the second is its oldest day.
  clock_->advance(hours(24 * 6));
  // The clock stands at 2026-02-09, so the seven days run from 02-03 to 02-09. Only the second
  // day's 2 views are left, and none are from today.
  overview = api_.send("GET", "/api/admin/overview", sign_in_admin());
  EXPECT_EQ(overview.body.at("page_views"),
            (json{{"today", 0}, {"last_7_days", 2}, {"top_paths", {{{"path", "/features"}, {"views", 2}}}}}));
}

TEST_F(ShellTest, OverviewCountsUsersAndShowsTheAnnouncement) {
  Answer first = api_.send("GET", "/api/admin/overview", admin_);
  ASSERT_EQ(first.status, 200);
  // The two users are the seeded demo administrator and Ana, whom the fixture registers.
  EXPECT_EQ(first.body.at("users"), (json{{"total", 2}, {"last_7_days", 2}}));
  // With nothing counted, the list of pages is an empty array, not null.
  EXPECT_EQ(first.body.at("page_views"),
            (json{{"today", 0}, {"last_7_days", 0}, {"top_paths", json::array()}}));
  EXPECT_EQ(first.body.at("announcement"), kNoAnnouncement);

  // Eight days put both accounts outside the last 7 days. Bo registers after the jump, so the
  // total is 3 but only 1 is recent.
  clock_->advance(hours(24 * 8));
  api_.sign_in("bo@example.com");
  admin_ = sign_in_admin();
  json notice = announcement(true, "新功能上线");
  ASSERT_EQ(api_.send("PUT", "/api/admin/announcement", admin_, notice.dump()).status, 200);
  Answer later = api_.send("GET", "/api/admin/overview", admin_);
  EXPECT_EQ(later.body.at("users"), (json{{"total", 3}, {"last_7_days", 1}}));
  EXPECT_EQ(later.body.at("announcement"), notice);
}

// One day's distinct pages are bounded; pages already counted that day still count.
TEST(PageViewStore, ADayHoldsAtMostItsLimitOfPages) {
  TempDir dir;
  vmr::Result<std::unique_ptr<db::Database>> database = db::Database::open(dir.path() / "views.db");
  ASSERT_TRUE(database) << database.error().message;
  // A failed ASSERT inside this lambda leaves only the lambda, which must therefore return
  // nothing.
  database.value()->with_connection([](db::Connection& connection) {
    // Records one view with a limit of 2 pages a day and tells whether it was counted. An error
    // also gives false, but is reported by the EXPECT first.
    auto count = [&](const char* day, const char* path) {
      vmr::Result<bool> counted = shell::record_page_view(connection, day, path, 2);
      EXPECT_TRUE(counted) << counted.error().message;
      return counted && counted.value();
    };
    EXPECT_TRUE(count(kDay1, "/a"));
    EXPECT_TRUE(count(kDay1, "/b"));
    // The third distinct page of the day is turned away without an error. /a already has its row
    // and still counts, and the next day starts with its own allowance.
    EXPECT_FALSE(count(kDay1, "/c"));
    EXPECT_TRUE(count(kDay1, "/a"));
    EXPECT_TRUE(count(kDay2, "/c"));

    vmr::Result<shell::PageViewSummary> summary = shell::summarise_page_views(connection, kDay1, kDay1);
    ASSERT_TRUE(summary);
    // Two views of /a and one of /b make 3; the refused /c added nothing. As kDay1 is given for
    // both days, the /c of the second day stays out as well.
    EXPECT_EQ(summary.value().today, 3);
    ASSERT_EQ(summary.value().top_paths.size(), 2u);
    EXPECT_EQ(summary.value().top_paths[0].path, "/a");
    EXPECT_EQ(summary.value().top_paths[0].views, 2);
  });
}

TEST(PageKeys, PathsAreNormalisedAndOddOnesRefused) {
  // Repeated and trailing slashes go, and the path ends at the first "?" or "#". Pages below /app
  // become /app itself, but /apple is a page of its own. The last entry is the longest path
  // allowed, 512 characters.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"/", "/"},
      {"/features", "/features"},
      {"/features/", "/features"},
      {"//a///b//", "/a/b"},
      {"/help?q=1#top", "/help"},
      {"/app", "/app"},
      {"/app/paper/12", "/app"},
      {"/apple", "/apple"},
      {"/帮助", "/帮助"},
      {"/" + std::string(511, 'a'), "/" + std::string(511, 'a')},
  };
  for (const auto& [path, key] : keys) {
    vmr::Result<std::string> made = shell::page_key(path);
    ASSERT_TRUE(made) << path << ": " << made.error().message;
    EXPECT_EQ(made.value(), key);
  }
  // Refused are an empty path, one without a leading slash, one of 513 characters, control
  // characters, and the byte 0xff, which never occurs in UTF-8. The entries are all std::string
  // because the loop must deduce a single type for the list.
  for (std::string path : {std::string(""), std::string("features"), "/" + std::string(512, 'a'),
                           std::string("/a\x01"), std::string("/\xff"), std::string("/a\n")}) {
    EXPECT_FALSE(shell::page_key(path)) << path;
  }

  // The console is matched by whole path segment, so /admin/users is left out while /administrator
  // below still counts.
  for (const char* key : {"/admin", "/admin/users", "/addmin", "/addmin/x"}) {
    EXPECT_FALSE(shell::counts_as_page_view(key)) << key;
  }
  for (const char* key : {"/", "/administrator", "/app"}) EXPECT_TRUE(shell::counts_as_page_view(key)) << key;
}

TEST(PageKeys, RefererGivesItsDecodedPath) {
  // The scheme is matched in any letter case, and an address without a path means "/". A slash
  // inside the query is not taken for the path. A broken percent escape, another scheme or a
  // leading "//" gives no path at all.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://vellumora.example/a/b?q=1#f", "/a/b"},
      {"HTTP://host", "/"},
      {"http://host?x=/y", "/"},
      {"http://host:8000/%E5%B8%AE%E5%8A%A9", "/帮助"},
      {"/x%20y", "/x y"},
      {"/bad%zz", std::nullopt},
      {"/bad%2", std::nullopt},
      {"ftp://host/x", std::nullopt},
      {"//host/x", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [referer, path] : cases) EXPECT_EQ(shell::referer_path(referer), path) << referer;
}

// Starts the service on `data_dir` with changed options; what start() refuses becomes an exception.
std::unique_ptr<RunningService> start_on(const std::filesystem::path& data_dir,
                                         std::function<void(app::Options&)> configure = {}) {
  ServiceSetup setup;
  setup.test_endpoints = false;
  // Captures by value, because the function is stored in the setup and must not depend on this
  // call's parameters. The folder is set first, so the caller's changes are applied on top.
  setup.configure = [=](app::Options& options) {
    options.data_dir = data_dir;
    // Calling an empty std::function would throw, and configure is empty by default.
    if (configure) configure(options);
  };
  return std::make_unique<RunningService>(std::move(setup));
}

TEST(ShellStart, OptionsSetTheAnnouncementAndPromoteAnAdministrator) {
  // Outlives all the runs below, which share its database. Each run sits in its own block so that
  // its service is destroyed before the next one starts on the same folder.
  TempDir dir;
  {
    std::unique_ptr<RunningService> first = start_on(dir.path(), [](app::Options& options) {
      options.shell.announcement = shell::Announcement{true, "维护", true, false};
    });
    Api api(*first);
    // The option sets the general entry, which the desktop client gets by fallback.
    EXPECT_EQ(api.send("GET", "/api/announcement?client=desktop").body, announcement(true, "维护", true));
    std::string token = api.sign_in("ana@example.com");
    EXPECT_EQ(api.send("GET", "/api/auth/me", token).body.at("role"), "user");
  }
  {
    // Without announcement options the stored announcement stays.
    std::unique_ptr<RunningService> second =
        start_on(dir.path(), [](app::Options& options) { options.shell.admin_email = "ana@example.com"; });
    Api api(*second);
    EXPECT_EQ(api.send("GET", "/api/announcement").body, announcement(true, "维护", true));
    // Ana's account was stored by the first run, so she only signs in. Her role is now
    // administrator because this run names her address.
    std::string token = api.sign_in("ana@example.com", kPassword, false);
    EXPECT_EQ(api.send("GET", "/api/auth/me", token).body.at("role"), "admin");
    // Gives the web client an entry of its own, so that the third run has something to drop.
    ASSERT_EQ(api.send("PUT", "/api/admin/announcement?client=web", token, announcement(true, "网页").dump())
                  .status,
              200);
  }
  {
    // The command line's announcement reaches every client: the web's own one is dropped.
    std::unique_ptr<RunningService> third = start_on(dir.path(), [](app::Options& options) {
      // Even a disabled announcement without text counts as given and replaces the stored one.
      options.shell.announcement = shell::Announcement{false, "", false, true};
    });
    Api api(*third);
    EXPECT_EQ(api.send("GET", "/api/announcement?client=web").body, announcement(false, "", false, true));
    std::string token = api.sign_in("ana@example.com", kPassword, false);
    // This run names no administrator, so the role must have been stored by the second run.
    EXPECT_EQ(api.send("GET", "/api/auth/me", token).body.at("role"), "admin");
  }

  try {
    // If the start succeeded, the returned service would be destroyed at once and the next line
    // would fail the test.
    start_on(dir.path(), [](app::Options& options) { options.shell.admin_email = "nobody@example.com"; });
    ADD_FAILURE() << "started with an unknown --admin-email";
  } catch (const std::runtime_error& error) {
    // The message has to name the address, so that whoever starts the service sees which option
    // was wrong.
    EXPECT_NE(std::string(error.what()).find("nobody@example.com"), std::string::npos) << error.what();
  }
}

TEST(ShellStart, CommandLineOptions) {
  const app::Environment environment{std::string("/xdg"), std::string("/home/ana"), "/opt/bin", {}, {}, {}};
  // The arguments are views, not copies, so their text must live through the call; literals do,
  // and so does the long string at the end.
  auto parse = [&](std::vector<std::string_view> arguments) {
    return app::parse_command_line(arguments, environment);
  };

  vmr::Result<app::Command> none = parse({});
  ASSERT_TRUE(none);
  // Unset is not the same as switched off: without the option the stored announcement stays, as
  // the second run above shows.
  EXPECT_FALSE(std::get<app::Options>(none.value()).shell.announcement);
  EXPECT_FALSE(std::get<app::Options>(none.value()).shell.admin_email);

  vmr::Result<app::Command> all = parse({"--maintenance", "--announcement", "今晚升级", "--full-maintenance",
                                         "--admin-email= Ana@Example.com"});
  ASSERT_TRUE(all) << all.error().message;
  const app::Options& options = std::get<app::Options>(all.value());
  EXPECT_EQ(options.shell.announcement, (shell::Announcement{true, "今晚升级", true, true}));
  EXPECT_EQ(options.shell.admin_email, "ana@example.com");

  // One flag is enough to make a full announcement. The banner stays off with empty text, and at
  // start this would replace the stored one.
  vmr::Result<app::Command> flag_only = parse({"--maintenance"});
  ASSERT_TRUE(flag_only);
  EXPECT_EQ(std::get<app::Options>(flag_only.value()).shell.announcement,
            (shell::Announcement{false, "", true, false}));

  // In order: an address without "@", a value given to a plain flag, an option without its value,
  // and text that is not valid UTF-8.
  for (std::vector<std::string_view> bad :
       std::vector<std::vector<std::string_view>>{{"--admin-email", "nobody"},
                                                  {"--maintenance=yes"},
                                                  {"--announcement"},
                                                  {"--announcement", "\xff"}}) {
    EXPECT_FALSE(parse(bad)) << bad.front();
  }
  // One character past the 2000 that the HTTP endpoint accepts, so the command line cannot set a
  // longer text than the console.
  std::string too_long(2001, 'x');
  EXPECT_FALSE(parse({"--announcement", too_long}));
}

}  // namespace
}  // namespace vmr::service::testing
