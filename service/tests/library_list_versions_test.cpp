// Paper lists answer 304 to a client that holds the current list (If-None-Match), and every kind of
// change a list shows gives a new entity tag; listing groups reads without writing.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/service.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// These tests make conditional GET requests on paper lists: they fetch a list, keep its ETag, send
// it back in If-None-Match and check whether a 304 or a new list comes. ListAnswer carries the
// three parts of a response they compare. The fixture prepares a user with a second group and one
// paper in the system group. Changes go through the API or, for summaries, straight into the
// service's database file, and the last test holds a write transaction on that file while groups
// are listed.
struct ListAnswer {
  int status = 0;
  std::string etag;
  std::string body;
};

class ListVersionsTest : public ::testing::Test {
 protected:
  // Uses the raw HTTP client because LibraryAnswer has no room for response headers. An empty
  // `etag` sends no If-None-Match, which makes it an ordinary GET.
  ListAnswer fetch(const LibraryClient& who, const std::string& path, const std::string& etag = "") const {
    httplib::Headers headers = {{"Authorization", "Bearer " + who.token()}};
    if (!etag.empty()) headers.emplace("If-None-Match", etag);
    httplib::Result result = service_.client().Get(path.c_str(), headers);
    // With no response the status stays 0, so the caller's status check fails instead of a null
    // result being read.
    if (!result) return {};
    return {result->status, result->get_header_value("ETag"), result->body};
  }
  std::string group_path(std::int64_t group) const {
    return "/api/groups/" + std::to_string(group) + "/papers";
  }
  // Opens its own connection to the running service's database. An ASSERT here ends just this
  // helper: the failure is recorded, but the calling test goes on.
  void run_sql(const std::string& sql) const {
    vmr::Result<db::Connection> connection =
        db::Connection::open(service_.data_dir() / app::kDatabaseFileName);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection.value().execute(sql)) << sql;
  }

  // The order of these members matters, as each initialiser uses earlier ones: the groups need the
  // client, the paper needs inbox_, and the path needs the paper's id.
  RunningService service_{ServiceSetup{false, true, {}, {}, {}}};
  LibraryClient ana_{service_, "ana@example.com"};
  std::int64_t inbox_ = ana_.system_group();
  std::int64_t other_group_ = ana_.create_group("Other");
  json paper_ = ana_.upload_pdf(inbox_, "kept.pdf", make_pdf());
  std::string paper_path_ = "/api/papers/" + std::to_string(paper_.at("id").get<std::int64_t>());
};

TEST_F(ListVersionsTest, AnUnchangedListIsAnswered304WithoutABody) {
  // The favourites list is empty here, and an empty list must carry a tag as well.
  for (const std::string& path : {group_path(inbox_), std::string("/api/library/favorites")}) {
    ListAnswer first = fetch(ana_, path);
    ASSERT_EQ(first.status, 200) << path;
    ASSERT_FALSE(first.etag.empty()) << path;
    ListAnswer again = fetch(ana_, path, first.etag);
    EXPECT_EQ(again.status, 304) << path;
    // The 304 repeats the tag, so a client can go on using the one it holds.
    EXPECT_EQ(again.etag, first.etag) << path;
    EXPECT_TRUE(again.body.empty()) << path;
    // A tag the service never gave, or a list of tags without the current one, gets the list.
    EXPECT_EQ(fetch(ana_, path, "W/\"1-1\", \"nonsense\"").status, 200) << path;
  }
}

TEST_F(ListVersionsTest, EveryChangeAListShowsGivesANewTag) {
  // The "summary written" case captures this by reference. The new value assigned at the end of
  // each round therefore reaches its SQL.
  std::int64_t paper_id = paper_.at("id").get<std::int64_t>();
  struct Case {
    const char* change;
    std::function<void()> make;
  };
  // The order is part of the test: the summary is written before it is deleted, and the rename of
  // the other group and the moves come before that group goes. The paper is deleted last because
  // most of the cases act on it.
  const Case cases[] = {
      {"renamed paper",
       [&] {
         ana_.patch(paper_path_, {{"filename", "renamed.pdf"}});
       }},
      {"Chinese title",
       [&] {
         ana_.patch(paper_path_, {{"title_zh", "注意力"}});
       }},
      {"favourite",
       [&] {
         ana_.patch(paper_path_ + "/favorite", {{"is_favorite", true}});
       }},
      {"moved out",
       [&] {
         ana_.patch(paper_path_, {{"group_id", other_group_}});
       }},
      {"moved back",
       [&] {
         ana_.patch(paper_path_, {{"group_id", inbox_}});
       }},
      {"paper added", [&] { ana_.upload_pdf(inbox_, "added.pdf", make_pdf("Added")); }},
      {"group created", [&] { ana_.create_group("New"); }},
      {"group renamed",
       [&] {
         ana_.patch("/api/groups/" + std::to_string(other_group_), {{"name", "Renamed"}});
       }},
      {"summary written",
       [&] {
         run_sql(
             "INSERT INTO summaries (user_id, paper_id, summary_type, summary_title, content, model, "
             "created_at) VALUES (" +
             std::to_string(ana_.user_id()) + ", " + std::to_string(paper_id) +
             ", 'academic_summary', 't', 'c', 'm', 0)");
       }},
      {"summary deleted", [&] { run_sql("DELETE FROM summaries"); }},
      {"group deleted", [&] { ana_.del("/api/groups/" + std::to_string(other_group_)); }},
      {"paper deleted", [&] { ana_.del(paper_path_); }},
  };
  // Every case runs against both lists. A tag must therefore change even when that list's rows
  // don't, as when a group is created while the favourites are held.
  for (const std::string& path : {group_path(inbox_), std::string("/api/library/favorites")}) {
    std::string held = fetch(ana_, path).etag;
    for (const Case& c : cases) {
      c.make();
      // Asks with the tag from before the change, so a 304 here would leave a client with a stale
      // list.
      ListAnswer after = fetch(ana_, path, held);
      EXPECT_EQ(after.status, 200) << c.change << " " << path;
      EXPECT_NE(after.etag, held) << c.change << " " << path;
      // The new tag must hold until the next change; one that differed on every request would pass
      // the two checks above but fail here.
      EXPECT_EQ(fetch(ana_, path, after.etag).status, 304) << c.change << " " << path;
      held = after.etag;
    }
    // The last two cases deleted the group and the paper, so the next round needs new ones. The
    // new paper isn't a favourite yet, which makes marking it a real change again.
    paper_ = ana_.upload_pdf(inbox_, "kept.pdf", make_pdf());
    paper_id = paper_.at("id").get<std::int64_t>();
    paper_path_ = "/api/papers/" + std::to_string(paper_id);
    other_group_ = ana_.create_group("Other");
  }
}

TEST_F(ListVersionsTest, AnotherUsersTagNeverGets304) {
  LibraryClient ben{service_, "ben@example.com"};
  ListAnswer anas = fetch(ana_, "/api/library/favorites");
  ListAnswer bens = fetch(ben, "/api/library/favorites", anas.etag);
  EXPECT_EQ(bens.status, 200);
  // Both users' favourites are empty, so equal contents alone must not lead to equal tags.
  EXPECT_NE(bens.etag, anas.etag);
  // A tag for a group that is not the caller's is still a group that does not exist.
  EXPECT_EQ(fetch(ben, group_path(inbox_), fetch(ana_, group_path(inbox_)).etag).status, 404);
}

TEST_F(ListVersionsTest, ListingGroupsDoesNotWaitForTheWriteLock) {
  vmr::Result<db::Connection> writer = db::Connection::open(service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(writer);
  // `held` must stay alive until the listing is done, since the test depends on its transaction
  // being open.
  vmr::Result<db::Transaction> held = db::Transaction::begin(writer.value());
  ASSERT_TRUE(held);
  // Changes no value but is still a write, so the open transaction has written before the listing
  // starts.
  ASSERT_TRUE(writer.value().execute("UPDATE users SET full_name = full_name"));
  // With a write transaction of its own the listing would wait for this one and fail.
  http::Outcome<std::vector<library::Group>> groups =
      service_.service().library().groups().list(ana_.user_id());
  ASSERT_TRUE(groups);
  // The system group and "Other" from the fixture.
  EXPECT_EQ(groups.value().size(), 2u);
}

}  // namespace
}  // namespace vmr::service::testing
