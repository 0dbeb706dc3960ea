// Rename batches over HTTP: a batch renames the papers of an upload by a pattern, numbers names that
// would repeat in the group, keeps the old name when no name can be made, is followed honestly, is
// resumed after a restart, is checked against a stand-in Crossref that agrees, disagrees, stalls or
// answers nonsense, and exports its papers; another user's batch is 404 everywhere.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Drives rename batches through the HTTP API of a service running in the test process. A test
// uploads small PDFs with chosen metadata, posts a rename request and gets the new batch back at
// once; the work goes on in the background, so finished() polls until it ends and returns the
// batch with its items. Names, exports and access rights are then checked on that result. The
// Crossref tests point the service at a local HTTP server with scripted answers, and the restart
// test edits the SQLite database between two services that share a data directory.
std::string batch_path(std::int64_t id, const std::string& suffix = "") {
  return "/api/batch/" + std::to_string(id) + suffix;
}

// Polls the batch until it is neither pending nor running (at most 20 s).
json finished(const LibraryClient& client, std::int64_t id) {
  // 400 rounds of 50 ms make the 20 seconds. A reply without a status, such as an error, gives ""
  // and is returned at once instead of being polled to the end. After a timeout the result is
  // null, so a caller's at() throws.
  for (int i = 0; i < 400; ++i) {
    json batch = client.get(batch_path(id)).body;
    std::string status = batch.value("status", "");
    if (status != "pending" && status != "running") return batch;
    std::this_thread::sleep_for(50ms);
  }
  ADD_FAILURE() << "batch " << id << " never finished";
  return {};
}

// The defaults give a valid request, so a test spells out only what it changes. An empty `ids`
// becomes an empty JSON array, which one of the refusal cases relies on.
json rename_request(const std::vector<std::int64_t>& ids,
                    const std::string& pattern = "{author}-{title}-{year}", bool crossref = false,
                    const std::string& lang = "en") {
  return {{"use_crossref", crossref}, {"filename_pattern", pattern}, {"lang", lang}, {"paper_ids", ids}};
}

std::int64_t id_of(const json& value) { return value.at("id").get<std::int64_t>(); }

class RenameBatchesTest : public ::testing::Test {
 protected:
  std::int64_t upload(const std::string& name, const std::string& pdf) const {
    return id_of(ana_.upload_pdf(group_, name, pdf));
  }
  // The returned batch has only just been created. Callers pass its id to finished() before
  // looking at items. A refused request is reported here through EXPECT, and the later lookup of
  // its id then throws.
  json start(const json& request) const {
    LibraryAnswer started = ana_.post("/api/groups/" + std::to_string(group_) + "/rename", request);
    EXPECT_EQ(started.status, 201) << started.detail();
    return started.body;
  }
  // Gives the body as plain bytes, which the zip, BibTeX and RIS exports need since they are not
  // JSON. A request that got no reply at all is reported as status 0.
  std::string raw(const std::string& path, int* status = nullptr) const {
    httplib::Client client = service_.client();
    httplib::Result result = client.Get(path, {{"Authorization", "Bearer " + ana_.token()}});
    if (status != nullptr) *status = result ? result->status : 0;
    return result ? result->body : "";
  }

  // The order of these members matters: ana_ is built on service_, and group_ is created through
  // ana_. On destruction the client goes before the service.
  RunningService service_{ServiceSetup{false, true, {}, {}, {}}};
  LibraryClient ana_{service_, "ana@example.com"};
  std::int64_t group_ = ana_.create_group("改名");
};

TEST_F(RenameBatchesTest, RenamesByThePatternNumbersRepeatsAndKeepsNamesItCannotMake) {
  // A paper already in the group holds the first name the batch would give.
  upload("Wang-Deep Nets-2021.pdf", make_pdf("Unrelated", {}, 1));
  // Both scans carry the same author, title and year, so the pattern gives them the very name that
  // the paper above already holds.
  std::int64_t first = upload("scan1.pdf", make_pdf("Deep Nets", {"Lin Wang"}, 1, "", 2021));
  std::int64_t second = upload("scan2.pdf", make_pdf("Deep Nets", {"Lin Wang"}, 1, "", 2021));
  // The title is 507 characters long: 200 slashes, a backslash, a control character and 300
  // letters among them. It tests the cleaning and the shortening of names at once.
  std::int64_t hostile = upload(
      "../../x.pdf",
      make_pdf(std::string(200, '/') + "\\T\x01itle" + std::string(300, 'z'), {"Ann Lee"}, 1, "", 2020));
  std::int64_t blank = upload("blank.pdf", make_pdf("", {}, 1, "", 2019));

  // The ids are sent out of order on purpose, so the ascending order checked below cannot come
  // from the request.
  json batch = start(rename_request({blank, second, first, hostile}, "{author}-{title}-{year}"));
  EXPECT_EQ(batch.at("file_count"), 4);
  json done = finished(ana_, id_of(batch));
  ASSERT_EQ(done.at("status"), "done") << done.dump();
  EXPECT_EQ(done.at("processed"), 4);
  ASSERT_EQ(done.at("items").size(), 4u);
  // Items in ascending paper id order.
  std::vector<std::int64_t> order;
  for (const json& item : done.at("items")) order.push_back(item.at("paper_id"));
  EXPECT_EQ(order, (std::vector<std::int64_t>{first, second, hostile, blank}));

  // The plain name is taken by the earlier upload, so numbering starts at (2) for `first`, and
  // `second` gets (3).
  EXPECT_EQ(done["items"][0]["new_name"], "Wang-Deep Nets-2021 (2).pdf");
  EXPECT_EQ(done["items"][1]["new_name"], "Wang-Deep Nets-2021 (3).pdf");
  EXPECT_EQ(done["items"][0]["original_name"], "scan1.pdf");
  EXPECT_EQ(done["items"][0]["year"], "2021");
  EXPECT_EQ(done["items"][0]["source"], "PDF 元数据");
  std::string hostile_name = done["items"][2]["new_name"];
  EXPECT_EQ(hostile_name.find('/'), std::string::npos);
  EXPECT_EQ(hostile_name.find('\\'), std::string::npos);
  EXPECT_EQ(hostile_name.find('\x01'), std::string::npos);
  // "Lee" is the author's family name, the hyphen comes from the pattern, and the underscore
  // stands where the title's slashes were.
  EXPECT_TRUE(hostile_name.starts_with("Lee-_")) << hostile_name;
  EXPECT_TRUE(hostile_name.ends_with(".pdf"));
  // size() counts bytes, and 255 bytes is the usual limit for a file name on Linux file systems.
  EXPECT_LE(hostile_name.size(), 255u);
  // "blank" has a year but neither author nor title: the name is the year alone.
  EXPECT_EQ(done["items"][3]["new_name"], "2019.pdf");

  // The paper itself must carry the new name, not just the batch's record of it.
  json paper = ana_.get("/api/papers/" + std::to_string(first)).body;
  EXPECT_EQ(paper.at("filename"), "Wang-Deep Nets-2021 (2).pdf");

  // With only the title, a paper without one keeps its name and says why.
  json titles = finished(ana_, id_of(start(rename_request({blank}, "{title}"))));
  ASSERT_EQ(titles.at("items").size(), 1u);
  EXPECT_TRUE(titles["items"][0]["source"].get<std::string>().starts_with("失败：")) << titles.dump();
  // The name that is kept is the current one. The first batch had already turned blank.pdf into
  // 2019.pdf, so that is what remains, not the name from the upload.
  EXPECT_EQ(titles["items"][0]["new_name"], "2019.pdf");
  EXPECT_EQ(ana_.get("/api/papers/" + std::to_string(blank)).body.at("filename"), "2019.pdf");
}

TEST_F(RenameBatchesTest, BadRequestsAreRefusedWithTheirReasonAndOtherUsersSee404) {
  std::int64_t paper = upload("a.pdf", make_pdf("Deep Nets", {"Lin Wang"}, 1));
  LibraryClient ben(service_, "ben@example.com");
  std::int64_t bens_paper = id_of(ben.upload_pdf(ben.system_group(), "b.pdf", make_pdf("B", {}, 1)));
  std::string path = "/api/groups/" + std::to_string(group_) + "/rename";
  struct Case {
    json body;
    int status;
    std::string detail;
  };
  // Each case breaks one thing in a request that is otherwise good. Another user's paper gets the
  // same 404 as one that does not exist, so the answer does not reveal it. The last body is
  // written out because rename_request() can only produce an array of ids.
  const std::vector<Case> cases = {
      {rename_request({paper}, "{author}-{shoe}"), 400, "命名规则含有未知字段：{shoe}"},
      {rename_request({paper}, "{author"), 400, "命名规则中的花括号不成对"},
      {rename_request({paper}, "{title}", false, "fr"), 400, "lang 只能是 en 或 zh"},
      {rename_request({}), 400, "请至少选择一篇文献"},
      {rename_request({bens_paper}), 404, "文献不存在"},
      {{{"use_crossref", true}, {"filename_pattern", "{title}"}, {"lang", "en"}, {"paper_ids", "1"}},
       400,
       "paper_ids 必须是文献 id 的数组"},
  };
  for (const Case& c : cases) {
    LibraryAnswer answer = ana_.post(path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_EQ(answer.detail(), c.detail) << c.body.dump();
  }
  // The other way round: the paper is Ana's own, but the group in the path belongs to Ben.
  EXPECT_EQ(
      ana_.post("/api/groups/" + std::to_string(ben.system_group()) + "/rename", rename_request({paper}))
          .status,
      404);

  std::int64_t batch = id_of(start(rename_request({paper})));
  // The batch has ended before Ben asks for it, so his 404s come from whose batch it is and not
  // from an export that is not ready yet.
  finished(ana_, batch);
  for (const char* suffix : {"", "/zip", "/bib", "/ris"}) {
    LibraryAnswer answer = ben.get(batch_path(batch, suffix));
    EXPECT_EQ(answer.status, 404) << suffix;
    EXPECT_EQ(answer.detail(), "改名任务不存在") << suffix;
  }
  EXPECT_EQ(ben.get("/api/groups/" + std::to_string(group_) + "/export/bib").status, 404);
  // Another user's papers in a selection are left out, as if they did not exist.
  httplib::Client client = service_.client();
  // Unlike the batch and group paths, this request names papers in its body, and the check is on
  // what comes back: the title of Ana's paper must not appear.
  httplib::Result chosen = client.Post("/api/papers/export/bib", {{"Authorization", "Bearer " + ben.token()}},
                                       json{{"paper_ids", {paper}}}.dump(), "application/json");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->body.find("Deep"), std::string::npos) << chosen->body;
}

TEST_F(RenameBatchesTest, ExportsOfABatchAGroupAndASelectionReadBackInOtherTools) {
  // The two papers share author, title and year, so both the file names and the citation keys
  // collide. Only `a` has a DOI.
  std::int64_t a = upload("a.pdf", make_pdf("Deep Nets", {"Lin Wang"}, 2, "10.5555/abc.1", 2021));
  std::int64_t b = upload("b.pdf", make_pdf("Deep Nets", {"Lin Wang"}, 1, "", 2021));
  std::int64_t batch = id_of(start(rename_request({a, b}, "{author}_{year}")));
  ASSERT_EQ(finished(ana_, batch).at("status"), "done");

  TempDir dir;
  int status = 0;
  std::string zip = raw(batch_path(batch, "/zip"), &status);
  ASSERT_EQ(status, 200);
  std::filesystem::path file = dir.write("batch.zip", zip);
  // unzip -t unpacks each entry and compares its checksum, so a damaged archive gives a non-zero
  // status.
  EXPECT_EQ(std::system(("unzip -tq " + file.string() + " >/dev/null").c_str()), 0);
  // The names are sorted and joined with "|" into one line, and grep -x must match all of it. A
  // missing, extra or wrongly named entry therefore fails.
  EXPECT_EQ(std::system(("unzip -Z1 " + file.string() +
                         " | sort | tr '\\n' '|' | grep -qx 'Wang_2021 (2).pdf|Wang_2021.pdf|'")
                            .c_str()),
            0);

  std::string bib = raw(batch_path(batch, "/bib"), &status);
  ASSERT_EQ(status, 200);
  // Author, year and first title word give wang2021deep for both papers, so the expected key has a
  // letter added to tell them apart.
  EXPECT_NE(bib.find("@misc{wang2021deepa,"), std::string::npos) << bib;
  EXPECT_NE(bib.find("doi = {10.5555/abc.1}"), std::string::npos) << bib;
  std::string ris = raw(batch_path(batch, "/ris"), &status);
  ASSERT_EQ(status, 200);
  std::filesystem::path ris_file = dir.write("b.ris", ris);
  EXPECT_EQ(std::system(("ris2xml " + ris_file.string() + " 2>/dev/null | grep -q 'Deep Nets'").c_str()), 0);

  httplib::Client client = service_.client();
  httplib::Result group_zip = client.Get("/api/groups/" + std::to_string(group_) + "/export/zip",
                                         {{"Authorization", "Bearer " + ana_.token()}});
  ASSERT_TRUE(group_zip);
  EXPECT_EQ(group_zip->status, 200);
  EXPECT_NE(group_zip->get_header_value("Content-Disposition").find("renamed_papers.zip"), std::string::npos);
  // Only `b` is selected. It has no DOI, so the expected text goes straight from the year to the
  // end of the record. The lines end in CRLF.
  httplib::Result chosen =
      client.Post("/api/papers/export/ris", {{"Authorization", "Bearer " + ana_.token()}},
                  json{{"paper_ids", {b}}}.dump(), "application/json");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->status, 200);
  EXPECT_TRUE(
      chosen->body.starts_with("TY  - GEN\r\nTI  - Deep Nets\r\nAU  - Lin Wang\r\nPY  - 2021\r\nER  - "))
      << chosen->body;
}

// A Crossref stand-in on a loopback port: by DOI and by title, in one of four moods.
class StandInCrossref {
 public:
  enum class Mood { agree, disagree, stall, nonsense };
  explicit StandInCrossref(Mood mood) : mood_(mood) {
    // Handles both routes. The request is counted before the mood is looked at, so stalled and
    // nonsense answers count too. A stalled request still gets a normal answer after its sleep.
    auto answer = [this](const httplib::Request&, httplib::Response& response, bool by_doi) {
      ++requests_;
      if (mood_ == Mood::stall) std::this_thread::sleep_for(1500ms);
      if (mood_ == Mood::nonsense) return response.set_content("<html>rate limited</html>", "text/html");
      // The agreeing title differs from the PDF's "Deep Nets" in case and in its final full stop,
      // so the service has to accept a match that is not exact.
      json work = {{"title", {mood_ == Mood::agree ? "Deep nets." : "A Different Paper Entirely"}},
                   {"author", {{{"given", "Lin"}, {"family", "Wang"}}}},
                   {"container-title", {"Journal of Checked Things"}},
                   {"DOI", "10.5555/abc.1"},
                   {"issued", {{"date-parts", {{2019, 4}}}}}};
      // A lookup by DOI returns the work itself as the message, while a search by title returns a
      // list of works under `items`.
      json body = by_doi ? json{{"status", "ok"}, {"message", work}}
                         : json{{"status", "ok"}, {"message", {{"items", {work}}}}};
      response.set_content(body.dump(), "application/json");
    };
    server_.Get(R"(/works/(.+))",
                [answer](const httplib::Request& q, httplib::Response& r) { answer(q, r, true); });
    server_.Get("/works", [answer](const httplib::Request& q, httplib::Response& r) { answer(q, r, false); });
    // Binding happens before the thread starts, so the port is known and url() is valid as soon as
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StandInCrossref() {
    // stop() makes the listening call return, which lets join() finish. Destroying a thread that
    // was not joined would end the whole test program.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }

 private:
  Mood mood_;
  httplib::Server server_;
  int port_ = 0;
  // Atomic because the server's threads raise it while the test reads it.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(RenameBatchesCrossref, AgreementIsUsedAndEveryFailureKeepsTheLocalResult) {
  struct Case {
    StandInCrossref::Mood mood;
    std::string name;
    std::string source_start;
  };
  // The PDF has the year 2021 and no journal. On agreement, journal and year come from Crossref,
  // giving 2019. In the other three cases the journal stays empty and its hyphen disappears, which
  // leaves 2021.pdf.
  const std::vector<Case> cases = {
      {StandInCrossref::Mood::agree, "Journal of Checked Things-2019.pdf", "Crossref（DOI）"},
      {StandInCrossref::Mood::disagree, "2021.pdf", "PDF 元数据（Crossref 未找到匹配记录）"},
      {StandInCrossref::Mood::stall, "2021.pdf", "PDF 元数据（Crossref 查询超时"},
      {StandInCrossref::Mood::nonsense, "2021.pdf", "PDF 元数据（Crossref 返回的不是 JSON"},
  };
  for (const Case& c : cases) {
    // Declared before the service, so it is destroyed after it and is there for as long as the
    // service may send requests.
    StandInCrossref crossref(c.mood);
    RunningService service(ServiceSetup{false,
                                        true,
                                        {},
                                        [&](app::Options& options) {
                                          options.rename.crossref_url = crossref.url();
                                          // Well under the 1500 ms that the stalling mood sleeps,
                                          // so that case has to run into the timeout.
                                          options.rename.crossref_timeout = 400ms;
                                        },
                                        nullptr});
    LibraryClient ana(service, "ana@example.com");
    std::int64_t paper = id_of(ana.upload_pdf(ana.system_group(), "x.pdf",
                                              make_pdf("Deep Nets", {"Lin Wang"}, 1, "10.5555/abc.1", 2021)));
    LibraryAnswer started = ana.post("/api/groups/" + std::to_string(ana.system_group()) + "/rename",
                                     rename_request({paper}, "{journal}-{year}", true));
    ASSERT_EQ(started.status, 201) << started.detail();
    json done = finished(ana, id_of(started.body));
    ASSERT_EQ(done.at("status"), "done") << done.dump();
    ASSERT_EQ(done.at("items").size(), 1u);
    EXPECT_EQ(done["items"][0]["new_name"], c.name) << done.dump();
    EXPECT_TRUE(done["items"][0]["source"].get<std::string>().starts_with(c.source_start)) << done.dump();
    // Shows that the service really asked, so a local result is a fallback and not a skipped
    // lookup. The count is a minimum because more than one request may be made for a paper.
    EXPECT_GE(crossref.requests(), 1);
  }
}

// The first column of the first row of `sql` on the service's database in `data_dir`.
std::string query_text(const std::filesystem::path& data_dir, const std::string& sql) {
  // Opens its own connection for each call. An error or an empty result gives "", which the
  // polling loop below takes as not done yet. The text is copied before finalize, since SQLite's
  // pointer is valid only as long as the statement.
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open((data_dir / "vellumora.db").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

TEST(RenameBatchesRestart, ABatchLeftRunningIsResumedAtTheNextStart) {
  TempDir data;
  // The directory belongs to the test and not to a service, so the second service finds the
  // database that the first one left.
  auto same_data = [&](app::Options& options) { options.data_dir = data.path(); };
  std::int64_t paper = 0;
  {
    // The inner block ends this service before the database is edited, so nothing else is writing
    // to it at that point.
    RunningService service(ServiceSetup{false, true, {}, same_data, nullptr});
    LibraryClient ana(service, "ana@example.com");
    paper =
        id_of(ana.upload_pdf(ana.system_group(), "x.pdf", make_pdf("Deep Nets", {"Lin Wang"}, 1, "", 2021)));
    LibraryAnswer started = ana.post("/api/groups/" + std::to_string(ana.system_group()) + "/rename",
                                     rename_request({paper}, "{author}"));
    ASSERT_EQ(finished(ana, id_of(started.body)).at("status"), "done");
  }
  // As a service stopped halfway leaves it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data.path() / "vellumora.db").c_str(), &db), SQLITE_OK);
  // The paper's name is put back as well as the batch's state. Otherwise the final checks could
  // pass on the results of the first run.
  ASSERT_EQ(
      sqlite3_exec(db,
                   "UPDATE rename_batches SET status = 'running'; UPDATE rename_batch_items SET done = 0, "
                   "new_name = ''; UPDATE papers SET filename = 'x.pdf'",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  // No client sends anything to this service, so the batch can only be finished by what the
  // service does at its start.
  RunningService service(ServiceSetup{false, true, {}, same_data, nullptr});
  // Waits at most 200 times 50 ms, that is 10 seconds plus the queries, and watches the database
  // directly. The EXPECT after the loop reports a batch that never got to done.
  for (int i = 0; i < 200 && query_text(data.path(), "SELECT status FROM rename_batches") != "done"; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(query_text(data.path(), "SELECT status FROM rename_batches"), "done");
  EXPECT_EQ(query_text(data.path(), "SELECT new_name FROM rename_batch_items"), "Wang.pdf");
  EXPECT_EQ(query_text(data.path(), "SELECT filename FROM papers WHERE id = " + std::to_string(paper)),
            "Wang.pdf");
}

}  // namespace
}  // namespace vmr::service::testing
