// Annotations over HTTP: adding, listing and deleting marks, the rules every new mark must meet (a
// refused mark stores nothing), that nobody reaches another user's marks, that a paper's marks go with
// it, and the demo paper's marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// Lets a test look at the stored rows directly, beside the running service.
std::filesystem::path database_of(const std::filesystem::path& data_dir) {
  return data_dir / app::kDatabaseFileName;
}

// Every annotation row in the database, whoever it belongs to.
std::int64_t stored_annotations(const std::filesystem::path& database) {
  vmr::Result<db::Connection> connection = db::Connection::open(database);
  EXPECT_TRUE(connection);
  vmr::Result<db::Statement> query = connection.value().prepare("SELECT count(*) FROM annotations");
  EXPECT_TRUE(query);
  // A count yields one row even for an empty table, so a missing row here means the query failed.
  vmr::Result<bool> row = query.value().step();
  EXPECT_TRUE(row && row.value());
  return query.value().integer(0);
}

// The kinds of the marks on the papers with this file name, oldest first.
std::vector<std::string> stored_kinds(const std::filesystem::path& database, const std::string& filename) {
  vmr::Result<db::Connection> connection = db::Connection::open(database);
  EXPECT_TRUE(connection);
  vmr::Result<db::Statement> query = connection.value().prepare(
      "SELECT kind FROM annotations JOIN papers ON papers.id = annotations.paper_id "
      "WHERE papers.filename = ?1 ORDER BY annotations.id");
  EXPECT_TRUE(query);
  query.value().bind(1, filename);
  std::vector<std::string> kinds;
  // The loop stops at the last row and also on an error, so a failed read shows up as a shorter
  // list than the test expects.
  for (vmr::Result<bool> row = query.value().step(); row && row.value(); row = query.value().step()) {
    kinds.push_back(query.value().text(0));
  }
  return kinds;
}

// Positions and sizes are fractions of the page: x 0.8 with width 0.3 ends at 1.1, past the right
// edge.
json rect(double x, double y, double w = 0.3, double h = 0.02) {
  return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// A body that meets the rules as it stands, so tests can spoil one field at a time.
json highlight(int page, json rects = json::array({rect(0.1, 0.2)})) {
  return {{"page", page},
          {"kind", "highlight"},
          {"color", "#FFD400"},
          {"rects", std::move(rects)},
          {"text", "marked words"}};
}

// Members are built in declaration order, and each needs the one before: the service runs, the
// clients sign in to it, then Ana uploads the paper. It has three pages, which makes page 4 the
// first one out of range.
class AnnotationsTest : public ::testing::Test {
 protected:
  std::string marks_of(const json& paper) const {
    return "/api/papers/" + std::to_string(paper.at("id").get<std::int64_t>()) + "/annotations";
  }
  // The path names only the annotation, not its paper, so the service has to work out the owner
  // itself.
  static std::string one(const json& annotation) {
    return "/api/annotations/" + std::to_string(annotation.at("id").get<std::int64_t>());
  }

  RunningService service_{ServiceSetup{false, true, {}, {}, {}}};
  LibraryClient ana_{service_, "ana@example.com"};
  LibraryClient ben_{service_, "ben@example.com"};
  json paper_ = ana_.upload_pdf(ana_.system_group(), "three-pages.pdf", make_pdf("Marks", {}, 3));
};

TEST_F(AnnotationsTest, MarksAreAddedListedByPageAndDeleted) {
  // The mark on page 3 is stored before the one on page 1, so a list in insertion order would fail
  // the comparison below.
  LibraryAnswer later = ana_.post(marks_of(paper_), highlight(3));
  ASSERT_EQ(later.status, 201) << later.detail();
  // The lower-case colour and the padded comment are deliberate: the answer must carry the colour
  // in capitals and the comment trimmed. The braces around rect() make a list of one rectangle.
  json note = {{"page", 1},  {"kind", "note"},           {"color", "#2563eb"}, {"rects", {rect(0.5, 0.5)}},
               {"text", ""}, {"comment", "  值得一读  "}};
  LibraryAnswer created = ana_.post(marks_of(paper_), note);
  ASSERT_EQ(created.status, 201) << created.detail();
  EXPECT_EQ(created.body.at("paper_id"), paper_.at("id"));
  EXPECT_EQ(created.body.at("page"), 1);
  EXPECT_EQ(created.body.at("kind"), "note");
  EXPECT_EQ(created.body.at("color"), "#2563EB");
  EXPECT_EQ(created.body.at("rects"), json::array({rect(0.5, 0.5)}));
  EXPECT_EQ(created.body.at("comment"), "值得一读");
  // A highlight sent without a comment reports null, not an empty string.
  EXPECT_TRUE(later.body.at("comment").is_null());
  EXPECT_EQ(later.body.at("text"), "marked words");

  LibraryAnswer listed = ana_.get(marks_of(paper_));
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.body, json::array({created.body, later.body}));

  EXPECT_EQ(ana_.del(one(created.body)).status, 204);
  EXPECT_EQ(ana_.get(marks_of(paper_)).body, json::array({later.body}));
  // Deleting is not silently repeatable: the second attempt answers 404.
  LibraryAnswer again = ana_.del(one(created.body));
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.detail(), "标注不存在");
}

TEST_F(AnnotationsTest, MarksThatBreakTheRulesAreRefusedAndNothingIsStored) {
  // Replaces one field of a valid highlight, so a refusal can only come from that field.
  auto with = [](const char* key, json value) {
    json body = highlight(1);
    body[key] = std::move(value);
    return body.dump();
  };
  // Builds an otherwise valid note; a null argument leaves the comment key out altogether, which
  // differs from sending a blank one.
  auto note_with = [](json comment) {
    json body = highlight(1);
    body["kind"] = "note";
    body["color"] = "#2563EB";
    if (!comment.is_null()) body["comment"] = std::move(comment);
    return body.dump();
  };
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  // Length cases sit just over their limits, such as 1001 rectangles or 10,001 characters. The
  // infinite coordinate is written as raw text because the JSON library would dump an infinite
  // number as null.
  const Case cases[] = {
      {"page 0", with("page", 0), 400},
      {"beyond the last page", with("page", 4), 400},
      {"page as text", with("page", "1"), 400},
      {"fractional page", with("page", 1.5), 400},
      {"no rects", with("rects", json::array()), 400},
      {"rects not a list", with("rects", rect(0.1, 0.1)), 400},
      {"too many rects", with("rects", json(std::vector<json>(1001, rect(0.1, 0.1)))), 400},
      {"rect left of the page", with("rects", {rect(-0.1, 0.1)}), 400},
      {"rect past the right edge", with("rects", {rect(0.8, 0.1, 0.3)}), 400},
      {"rect number as text", with("rects", {{{"x", "0.1"}, {"y", 0.1}, {"w", 0.1}, {"h", 0.1}}}), 400},
      {"rect without h", with("rects", {{{"x", 0.1}, {"y", 0.1}, {"w", 0.1}}}), 400},
      {"infinite coordinate",
       R"({"page": 1, "kind": "highlight", "color": "#FFD400", "rects": [{"x": 1e999, "y": 0, "w": 0, "h": 0}]})",
       400},
      {"unknown kind", with("kind", "circle"), 400},
      {"colour outside the palette", with("color", "#123456"), 400},
      {"no colour", with("color", nullptr), 400},
      {"text too long", with("text", std::string(10'001, 'a')), 400},
      {"comment on a highlight", with("comment", "not a note"), 400},
      {"note without comment", note_with(nullptr), 400},
      {"note with a blank comment", note_with(" \t "), 400},
      {"comment too long", note_with(std::string(10'001, 'c')), 400},
      {"not an object", "[1, 2]", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent as plain text because one body is not an object and another holds a number that the
    // JSON type cannot carry.
    LibraryAnswer refused = ana_.post_text(marks_of(paper_), c.body, "application/json");
    EXPECT_EQ(refused.status, c.status);
    EXPECT_FALSE(refused.detail().empty());
  }
  // A ten-megabyte comment is refused from its declared length, before it is read.
  std::string big = note_with(std::string(10 << 20, 'c'));
  // Declares more than 10,485,760 bytes but sends only the first 4096, so a service that waited
  // for the whole body would never reach its answer.
  std::string response = raw_exchange(
      service_.port(), "POST " + marks_of(paper_) + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                           ana_.token() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(big.size()) + "\r\n\r\n" + big.substr(0, 4096));
  EXPECT_EQ(raw_status(response), 413) << response.substr(0, 300);
  // Counted once after all the refusals, over the whole table, so a row left by any of them fails
  // the test.
  EXPECT_EQ(stored_annotations(database_of(service_.data_dir())), 0);
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

TEST_F(AnnotationsTest, NobodyReachesAnotherUsersMarks) {
  LibraryAnswer created = ana_.post(marks_of(paper_), highlight(1));
  ASSERT_EQ(created.status, 201);
  // Ben gets 404 for a paper that exists, so the answer does not tell him that it does. Deleting
  // by id gives the same message as a mark that was never there.
  EXPECT_EQ(ben_.get(marks_of(paper_)).status, 404);
  EXPECT_EQ(ben_.post(marks_of(paper_), highlight(1)).status, 404);
  LibraryAnswer removed = ben_.del(one(created.body));
  EXPECT_EQ(removed.status, 404);
  EXPECT_EQ(removed.detail(), "标注不存在");
  EXPECT_EQ(ana_.get(marks_of(paper_)).body, json::array({created.body}));
  // Ana's list alone would not show a row that Ben's refused post had left behind; the table count
  // does.
  EXPECT_EQ(stored_annotations(database_of(service_.data_dir())), 1);
}

TEST_F(AnnotationsTest, APapersMarksGoWithIt) {
  ASSERT_EQ(ana_.post(marks_of(paper_), highlight(1)).status, 201);
  ASSERT_EQ(ana_.post(marks_of(paper_), highlight(2)).status, 201);
  ASSERT_EQ(ana_.del("/api/papers/" + std::to_string(paper_.at("id").get<std::int64_t>())).status, 204);
  // The rows are counted in the database because the paper's own list is gone with it and could
  // not reveal leftovers.
  EXPECT_EQ(stored_annotations(database_of(service_.data_dir())), 0);
  EXPECT_EQ(ana_.get(marks_of(paper_)).status, 404);
}

TEST(DemoAnnotations, TheFirstDemoPaperIsMarkedOnceHoweverOftenTheSeedRuns) {
  // Lives outside the loop so the second run starts on the database that the first one seeded.
  TempDir data;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Destroyed at the end of each pass, so the second pass is a real restart with seeding
    // switched on again.
    RunningService service(ServiceSetup{false,
                                        true,
                                        {},
                                        [&](app::Options& options) {
                                          options.data_dir = data.path();
                                          options.seed_demo = true;
                                        },
                                        nullptr});
    EXPECT_EQ(
        stored_kinds(database_of(data.path()), "Attention_Mechanisms_for_Neural_Machine_Translation.pdf"),
        (std::vector<std::string>{"note", "underline", "highlight"}));
    // Three rows in the whole table means that the second run added none and that no other paper
    // has marks.
    EXPECT_EQ(stored_annotations(database_of(data.path())), 3);
  }
}

}  // namespace
}  // namespace vmr::service::testing
