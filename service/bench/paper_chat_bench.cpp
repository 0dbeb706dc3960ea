// Benchmark, not a test: paper chat with the built-in engine on a 300-page paper through a running
// service: the time from sending a question to the first `status` event and to the `done` event, and
// the evidence retrieval alone (full-text search, sections and quotes). Aims: first status under
// 100 ms, retrieval under 50 ms. Prints the figures and adds the headline ones to the combined table
// of `make bench`; never fails on a time.
//
//   cmake --build build --target vmr_paper_chat_bench && build/service/vmr_paper_chat_bench
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ai/chat_evidence.h"
#include "ai/engine.h"
#include "ai/text_index.h"
#include "app/service.h"
#include "db/query.h"
#include "db/transaction.h"
#include "library/paper_store.h"
#include "scratch_dir.h"
#include "security/password_hasher.h"

namespace {

using namespace vmr::service;
using Clock = std::chrono::steady_clock;

// Starts the service inside this process on a scratch directory and sets up a user, a sign-in and
// a group through its own interfaces. The long paper goes in through a second connection to the
// same database file, since it needs the ids of that user and group. Evidence retrieval is then
// timed by direct calls, and whole answers are timed over HTTP on the loopback address in one
// conversation. Setup and answer failures travel as exceptions to main, which turns them into exit
// code 1, while times are printed beside their aims without being compared.
constexpr int kPages = 300;
constexpr int kRuns = 30;

// Exactly 32 entries: paper_text() indexes this list with page % 32, so a shorter list would be
// read past its end. Other uses take the size from the array.
const char* const kWords[] = {
    "protein",  "folding",  "catalyst", "reactor",   "temperature", "attention", "translation", "network",
    "gradient", "estimate", "sequence", "structure", "measurement", "theory",    "kelvin",      "industrial",
    "model",    "sample",   "variance", "baseline",  "experiment",  "result",    "method",      "limitation",
    "dataset",  "accuracy", "neural",   "energy",    "molecule",    "pressure",  "signal",      "noise"};
// Six questions for 30 runs, so each is asked five times. The Chinese one shares no words with the
// English text of the paper.
const char* const kQuestions[] = {"Why does the catalyst degrade at high temperature?",
                                  "How was the protein folding measured?",
                                  "What limits the accuracy of the neural network?",
                                  "这篇论文最重要的科学发现是什么？",
                                  "Which baseline did the experiment use?",
                                  "How does pressure change the signal noise?"};

// Takes the generator by reference so that each call continues the sequence; a copy would give the
// same sentence every time.
std::string sentence(std::mt19937& random) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += std::string(i > 0 ? " " : "") + kWords[random() % std::size(kWords)];
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

// 300 pages of about 45 lines, in paragraphs, with a numbered heading every ten pages.
ai::PageTexts paper_text() {
  // The fixed seed gives the same paper on every run, so figures from different runs are
  // comparable.
  std::mt19937 random(7);
  ai::PageTexts texts{ai::PageTexts::State::read, {}};
  for (int page = 0; page < kPages; ++page) {
    std::string text =
        page % 10 == 0 ? std::to_string(page / 10 + 1) + " Section " + kWords[page % 32] + "\n\n" : "";
    // A blank line follows every fifth sentence, so a page holds six paragraphs of five sentences,
    // 360 words in all.
    for (int line = 0; line < 30; ++line) text += sentence(random) + (line % 5 == 4 ? "\n\n" : " ");
    texts.pages.push_back(std::move(text));
  }
  return texts;
}

// A paper record of the user with its text already in the index.
std::int64_t stored_paper(const std::filesystem::path& database, std::int64_t user_id,
                          std::int64_t group_id) {
  vmr::Result<db::Connection> connection = db::Connection::open(database);
  if (!connection) throw std::runtime_error(connection.error().message);
  // One transaction covers the record, its text and the two updates below; a throw on the way
  // leaves them uncommitted.
  vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection.value());
  if (!transaction) throw std::runtime_error(transaction.error().message);
  library::StoredPaper stored;
  stored.paper.group_id = group_id;
  stored.paper.filename = "long-paper.pdf";
  stored.paper.page_count = kPages;
  stored.paper.size = 4'000'000;
  stored.paper.created_at = 1'770'000'000;
  // Only the record and the indexed text are made here; no PDF is written for this key.
  stored.file_key = "bench";
  vmr::Result<std::int64_t> id = library::insert_paper(connection.value(), user_id, stored);
  if (!id) throw std::runtime_error(id.error().message);
  if (!ai::store_paper_text(connection.value(), id.value(), paper_text(), 0))
    throw std::runtime_error("indexing");
  // Unlimited, so that the runs measure the answers and not the allowance or the plan running out.
  if (!db::run_sql(connection.value(), "UPDATE users SET role = 'admin' WHERE id = ?1", user_id) ||
      !db::run_sql(connection.value(), "UPDATE membership_plans SET paper_chat_limit = NULL")) {
    throw std::runtime_error("making the user unlimited");
  }
  // The service reads through its own connections, which cannot see these rows until the commit
  // succeeds, so the id is returned only after it.
  if (vmr::Status committed = transaction.value().commit(); !committed)
    throw std::runtime_error(committed.error().message);
  return id.value();
}

// Keeps fractions of a millisecond, which a cast to whole milliseconds would cut off.
double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Figures {
  double median = 0, p95 = 0;
};
// Sorts its own copy, so the caller's runs keep their order. Needs at least one run.
Figures figures(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  // With 30 runs the median is index 15, the upper of the two middle values, and p95 is index 30 *
  // 95 / 100 = 28, the second slowest run.
  return {runs[runs.size() / 2], runs[std::min(runs.size() - 1, runs.size() * 95 / 100)]};
}
void report(const char* what, const Figures& f, double aim) {
  std::printf("%-40s median %7.2f ms   p95 %7.2f ms   (aim: under %.0f ms)\n", what, f.median, f.p95, aim);
}

// Adds a headline figure to the combined table of `make bench` (see bench/lib/figures.mjs), when the
// benchmark runs as part of it.
void record(const char* figure, double value, double aim) {
  const char* named = std::getenv("VMR_BENCH_FIGURES");
  // The fallback path is relative, so it is found only when the program starts in the directory
  // that holds build.
  const std::filesystem::path file = named != nullptr ? named : "build/bench/figures.jsonl";
  // A run on its own finds no table and leaves none behind. When the table exists, appending keeps
  // the lines already in it.
  if (!std::filesystem::exists(file)) return;
  std::ofstream out(file, std::ios::app);
  // One JSON object per line. The aim goes through int so that 100 reads "under 100 ms" and not
  // "under 100.000000 ms".
  out << nlohmann::json{{"figure", figure},
                        {"side", "local service"},
                        {"value", value},
                        {"unit", "ms"},
                        {"reference", aim},
                        {"referenceName", "aim"},
                        {"aim", "under " + std::to_string(static_cast<int>(aim)) + " ms"}}
             .dump()
      << "\n";
}

// Hyphens go in before digits 8, 12, 16 and 20, which gives the 8-4-4-4-12 layout of a UUID, 36
// characters long. All the digits are random, with none set aside for a version.
std::string request_id(std::mt19937_64& random) {
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += "0123456789abcdef"[random() % 16];
  }
  return id;
}

int run() {
  // Declared first and so destroyed last: the directory goes only after the service has stopped
  // and been released.
  bench::ScratchDir scratch("vmr-chat-bench");
  app::Options options;
  options.data_dir = scratch.path / "data";
  // Port 0 lets the system choose a free port; the client below asks the service which one it got.
  options.port = 0;
  options.web_root = scratch.path / "web";
  app::Service::Seams seams;
  // Password hashing is not measured, so the cheapest setting keeps the setup short.
  seams.password_cost = security::PasswordCost::minimum();
  vmr::Result<std::unique_ptr<app::Service>> started = app::Service::start(options, seams);
  if (!started) throw std::runtime_error(started.error().message);
  app::Service& service = *started.value();
  // Stops the service however the run ends.
  struct Serving {
    app::Service& service;
    std::thread thread;
    // Joining has to follow stop(), because it waits for run() to return. Without the join,
    // destroying a running std::thread would terminate the program, also when an exception is
    // unwinding.
    ~Serving() {
      service.stop();
      thread.join();
    }
  } serving{service, std::thread([&] { (void)service.run(); })};

  http::Outcome<accounts::User> user =
      service.accounts().register_user({"bench@example.com", "correct horse", "Bench", "", "127.0.0.1"});
  if (!user) throw std::runtime_error(user.problem().detail);
  http::Outcome<accounts::IssuedTokens> tokens = service.accounts().sign_in(
      {"bench@example.com", "correct horse", accounts::ClientKind::desktop, "127.0.0.1"});
  if (!tokens) throw std::runtime_error(tokens.problem().detail);
  http::Outcome<library::Group> group =
      service.library().groups().create(user.value().id, "Bench", std::nullopt);
  if (!group) throw std::runtime_error(group.problem().detail);
  const std::int64_t paper =
      stored_paper(options.data_dir / app::kDatabaseFileName, user.value().id, group.value().id);

  // No warm-up run is thrown away, so the first, possibly slower, retrieval counts too.
  std::vector<double> retrieval;
  for (int i = 0; i < kRuns; ++i) {
    const char* question = kQuestions[static_cast<std::size_t>(i) % std::size(kQuestions)];
    auto begin = Clock::now();
    auto found = ai::gather_evidence(service.ai().texts(), {paper, question, ""});
    // The clock is read before the result is checked, so only the retrieval itself is timed.
    retrieval.push_back(ms(Clock::now() - begin));
    if (!found) throw std::runtime_error(found.problem().detail);
  }

  httplib::Client client("127.0.0.1", service.port());
  // Limits each wait for data, not the whole answer, so a stalled stream ends as a failed send
  // instead of hanging the benchmark.
  client.set_read_timeout(30, 0);
  const httplib::Headers auth = {{"Authorization", "Bearer " + tokens.value().access_token}};
  const std::string base = "/api/papers/" + std::to_string(paper) + "/chat/conversations";
  // All the questions go to this one conversation, so later ones are asked with the earlier
  // exchanges already in it.
  httplib::Result created = client.Post(base, auth, "{}", "application/json");
  if (!created || created->status != 201) throw std::runtime_error("creating a conversation failed");
  const std::string path =
      base + "/" + nlohmann::json::parse(created->body).at("id").get<std::string>() + "/messages";

  std::mt19937_64 random(3);
  std::vector<double> first_status, done;
  for (int i = 0; i < kRuns; ++i) {
    nlohmann::json body{{"message", kQuestions[static_cast<std::size_t>(i) % std::size(kQuestions)]},
                        {"request_id", request_id(random)},
                        {"language", "zh"}};
    std::string received;
    // A negative time means that no status event has been seen yet.
    double status_at = -1;
    // Started before the request is put together, so serialising the body and connecting are part
    // of both times.
    const auto begin = Clock::now();
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    request.headers = auth;
    request.headers.emplace("Content-Type", "application/json");
    request.body = body.dump();
    // Called for each piece of the response as it arrives. A piece can end in the middle of an
    // event, so the search runs over everything received so far, and stops once the time is set.
    request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      received.append(data, length);
      if (status_at < 0 && received.find("\"status\"") != std::string::npos)
        status_at = ms(Clock::now() - begin);
      // Returning false would cancel the request.
      return true;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    // send() returns when the response has ended. An error reply carries no done event, so this
    // test catches it without looking at the HTTP status.
    if (!client.send(request, response, error) || received.find("\"type\":\"done\"") == std::string::npos) {
      throw std::runtime_error("an answer did not arrive: " + received.substr(0, 300));
    }
    // Taken after the stream has closed, so it includes whatever the service does between the done
    // event and the end of the response.
    done.push_back(ms(Clock::now() - begin));
    first_status.push_back(status_at);
  }

  std::printf("Paper chat, built-in engine, a %d-page paper, %d questions\n", kPages, kRuns);
  const Figures status = figures(first_status), answer = figures(done), search = figures(retrieval);
  report("send -> first status event", status, 100);
  report("send -> done (whole answer stored)", answer, 1000);
  report("retrieval alone (evidence)", search, 50);
  // Only medians go to the combined table; the p95 values and the time to done are just printed.
  record("paper chat: send -> first status", status.median, 100);
  record("paper chat: evidence retrieval", search.median, 50);
  return 0;
}

}  // namespace

int main() {
  // Catching here makes sure the stack unwinds, so the service is stopped and the scratch
  // directory removed before the message is printed.
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vmr_paper_chat_bench: %s\n", error.what());
    return 1;
  }
}
