// Benchmark, not a test: how long listing the papers of one group takes when the group holds 10 000
// papers, both inside the service (query and JSON) and over HTTP through a running service. Prints the
// figures; the aim is under 50 ms per list. Never fails on a time.
//
//   cmake --build build-service --target vmr_library_bench && build-service/service/vmr_library_bench
//   [papers]
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/service.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "http/gzip.h"
#include "library/paper_store.h"
#include "scratch_dir.h"
#include "security/password_hasher.h"

namespace {

using namespace vmr::service;
using Clock = std::chrono::steady_clock;

// With an even count, index 20 / 2 = 10 is the eleventh smallest time, the upper of the two middle
// ones.
constexpr int kRuns = 20;
constexpr int kWarmUpRuns = 3;

// Milliseconds of each of kRuns runs of `work`, after kWarmUpRuns untimed ones.
std::vector<double> time_runs(const std::function<void()>& work) {
  for (int i = 0; i < kWarmUpRuns; ++i) work();
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    work();
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // Callers rely on this order: they read the minimum at the front, the maximum at the back and
  // the median at half the size.
  std::sort(runs.begin(), runs.end());
  return runs;
}

// Expects times already sorted in ascending order and at least one of them, as time_runs returns
// them.
void report(const char* what, const std::vector<double>& runs) {
  std::printf("%-44s median %7.2f ms   min %7.2f ms   max %7.2f ms\n", what, runs[runs.size() / 2],
              runs.front(), runs.back());
}

// Time and size of the list's gzip at each level, to choose http::kGzipLevel.
void compare_gzip_levels(const std::string& list) {
  std::printf("gzip of the %zu-byte list, by level (the service uses %d):\n", list.size(), http::kGzipLevel);
  for (int level = 1; level <= 9; ++level) {
    std::size_t packed = 0;
    // Each run overwrites `packed` with the size for the same text and level, so the value left
    // after the last run is the one to print.
    std::vector<double> runs = time_runs([&] { packed = http::gzip(list, level).value().size(); });
    std::printf("  level %d: median %6.2f ms, %8zu bytes (%.1f%%)\n", level, runs[runs.size() / 2], packed,
                100.0 * static_cast<double>(packed) / static_cast<double>(list.size()));
  }
}

// Stores `count` papers with typical metadata in the group, straight into the database file.
void fill_group(const std::filesystem::path& database, std::int64_t user_id, std::int64_t group_id,
                int count) {
  // A connection of its own, opened while the service is already running on the same file.
  vmr::Result<db::Connection> connection = db::Connection::open(database);
  if (!connection) throw std::runtime_error(connection.error().message);
  // One transaction spans all the inserts, so the database commits once rather than once per
  // paper. It is declared after the connection and is therefore destroyed before it.
  vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection.value());
  if (!transaction) throw std::runtime_error(transaction.error().message);
  for (int i = 0; i < count; ++i) {
    library::StoredPaper stored;
    library::Paper& paper = stored.paper;
    paper.group_id = group_id;
    paper.filename =
        "Paper_" + std::to_string(i) + "_Attention_Mechanisms_for_Neural_Machine_Translation.pdf";
    paper.title = "Attention Mechanisms for Neural Machine Translation, part " + std::to_string(i);
    paper.authors = {"Lin Wang", "Maria Garcia", "Kenji Sato"};
    // Years cycle from 2000 to 2024: paper 30 gets 2000 + 30 % 25 = 2005.
    paper.year = 2000 + i % 25;
    paper.doi = "10.5555/bench." + std::to_string(i);
    paper.source = "PDF 元数据";
    paper.page_count = 12;
    paper.size = 1'500'000 + i;
    // Papers 0, 7, 14 and so on are favourites, which makes 1429 of 10 000.
    paper.is_favorite = i % 7 == 0;
    paper.created_at = 1'770'000'000 + i;
    stored.file_key = "bench" + std::to_string(i);
    vmr::Result<std::int64_t> id = library::insert_paper(connection.value(), user_id, stored);
    if (!id) throw std::runtime_error(id.error().message);
  }
  // The commit has to come before the checkpoint, because SQLite cannot checkpoint from a
  // connection that still has a write transaction open.
  if (vmr::Status committed = transaction.value().commit(); !committed) {
    throw std::runtime_error(committed.error().message);
  }
  // A library that was filled over time has its pages in the database file, not in the log.
  if (vmr::Status checkpoint = connection.value().execute("PRAGMA wal_checkpoint(TRUNCATE)"); !checkpoint) {
    throw std::runtime_error(checkpoint.error().message);
  }
}

int run(int count) {
  // Declared first so that it is destroyed last, after the service that keeps its data inside this
  // directory.
  bench::ScratchDir scratch("vmr-bench");
  app::Options options;
  options.data_dir = scratch.path / "data";
  // Port 0 lets the system pick a free port; the HTTP client below asks the service which one it
  // got.
  options.port = 0;
  options.web_root = scratch.path / "web";
  app::Service::Seams seams;
  // Registering and signing in both handle the password, and neither is measured, so the lowest
  // cost just shortens the preparation.
  seams.password_cost = security::PasswordCost::minimum();
  vmr::Result<std::unique_ptr<app::Service>> started = app::Service::start(options, seams);
  if (!started) throw std::runtime_error(started.error().message);
  app::Service& service = *started.value();
  // run() occupies this thread until stop() is called, while the main thread calls the service's
  // objects directly and also acts as its HTTP client. The lambda holds a reference, so the thread
  // must end before the service is destroyed.
  std::thread server([&] { (void)service.run(); });

  http::Outcome<accounts::User> user =
      service.accounts().register_user({"bench@example.com", "correct horse", "Bench", "", "127.0.0.1"});
  if (!user) throw std::runtime_error(user.problem().detail);
  http::Outcome<accounts::IssuedTokens> tokens = service.accounts().sign_in(
      {"bench@example.com", "correct horse", accounts::ClientKind::desktop, "127.0.0.1"});
  if (!tokens) throw std::runtime_error(tokens.problem().detail);
  std::int64_t user_id = user.value().id;
  http::Outcome<library::Group> group = service.library().groups().create(user_id, "Bench", std::nullopt);
  if (!group) throw std::runtime_error(group.problem().detail);
  std::int64_t group_id = group.value().id;
  // The filling comes after the user and group exist, because each paper is stored under both ids.
  fill_group(options.data_dir / app::kDatabaseFileName, user_id, group_id, count);

  std::printf("Listing one group of %d papers, %d runs each\n", count, kRuns);
  library::Papers& papers = service.library().papers();
  std::size_t bytes = 0;
  report("in the service: query + JSON text (handler)",
         time_runs([&] { bytes = papers.in_group_json(user_id, group_id).value().json->size(); }));
  report("in the service: query into records", time_runs([&] {
           // Checking the size in every run keeps a short or failed list from passing as a fast
           // one. The group is new, so it holds exactly the papers just inserted.
           if (papers.in_group(user_id, group_id).value().size() != static_cast<std::size_t>(count)) {
             throw std::runtime_error("wrong count");
           }
         }));
  {
    // The records are loaded outside the timed work, so only turning them into text is measured.
    // The block frees them before the HTTP runs begin.
    std::vector<library::Paper> records = papers.in_group(user_id, group_id).value();
    report("in the service: JSON text of records", time_runs([&] { (void)library::to_json_text(records); }));
  }
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(30, 0);
  std::string path = "/api/groups/" + std::to_string(group_id) + "/papers";
  httplib::Headers auth = {{"Authorization", "Bearer " + tokens.value().access_token}};
  report("over HTTP: GET /api/groups/{id}/papers", time_runs([&] {
           httplib::Result answer = client.Get(path.c_str(), auth);
           // The result is empty when no response arrived at all, so that is tested before the
           // status is read.
           if (!answer || answer->status != 200) throw std::runtime_error("the list request failed");
         }));
  std::printf("answer size: %zu bytes\n", bytes);
  report("over HTTP, as the browser asks (gzip)", time_runs([&] {
           // A copy, so the extra header stays out of `auth` and the other requests are not
           // affected by it.
           httplib::Headers gzipped = auth;
           gzipped.emplace("Accept-Encoding", "gzip");
           httplib::Result answer = client.Get(path.c_str(), gzipped);
           if (!answer || answer->status != 200) throw std::runtime_error("the list request failed");
         }));
  // Taken straight from the service after the last change to the group, so it still matches when
  // the requests below send it back. A 304 carries no body, which leaves the cost of the check and
  // the round trip without the list's transfer.
  std::string etag = papers.in_group_json(user_id, group_id).value().etag;
  report("over HTTP, unchanged (If-None-Match, 304)", time_runs([&] {
           httplib::Headers conditional = auth;
           conditional.emplace("If-None-Match", etag);
           httplib::Result answer = client.Get(path.c_str(), conditional);
           if (!answer || answer->status != 304) throw std::runtime_error("the list was not answered 304");
         }));
  // The temporary result lives until the call returns, so the text passed by reference stays valid
  // through all nine levels.
  compare_gzip_levels(*papers.in_group_json(user_id, group_id).value().json);

  service.stop();
  // stop() has to come first, or this would wait forever for run() to return. Joining is required
  // before `server` goes out of scope, since destroying a joinable std::thread terminates the
  // program.
  server.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that does not start with a number, so "abc" ends in the usage message
  // just as 0 or a negative count does.
  int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
  if (count < 1) {
    std::fprintf(stderr, "usage: vmr_library_bench [papers, default 10000]\n");
    return 2;
  }
  try {
    return run(count);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vmr_library_bench: %s\n", error.what());
    return 1;
  }
}
