// The OpenAI-compatible provider on the running service, against a stand-in server on loopback:
// summaries written by the provider from the paper's text and charged what it counted, every way the
// server can fail ending in a clear error and a refund, a client that leaves stopping the request,
// the API key kept out of answers and logs, keep-alive comments on a slow stream, and papers indexed
// in the background after upload.
#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "ai/completion_stream.h"
#include "ai/engine.h"
#include "ai/text_index.h"
#include "chat_stand_in.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kKey = "sk-test-5ecret-Key-0042";

// Everything written to std::cerr while it lives, safe to write from several threads.
class LogCapture {
 public:
  // rdbuf swaps in the new buffer and returns the old one, which the destructor puts back. Without
  // that, std::cerr would keep pointing at a destroyed buffer.
  LogCapture() : saved_(std::cerr.rdbuf(&buffer_)) {}
  ~LogCapture() { std::cerr.rdbuf(saved_); }
  std::string text() { return buffer_.text(); }

 private:
  class Buffer : public std::streambuf {
   public:
    std::string text() {
      std::lock_guard lock(mutex_);
      return text_;
    }

   protected:
    // The buffer sets up no put area, so single characters arrive here one at a time. Passing them
    // to xsputn keeps the append under the lock; overflow itself must not take the mutex, which is
    // not recursive.
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) xsputn(reinterpret_cast<const char*>(&c), 1);
      return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
      std::lock_guard lock(mutex_);
      text_.append(data, static_cast<std::size_t>(size));
      return size;
    }

   private:
    std::mutex mutex_;
    std::string text_;
  };
  // Declared before saved_, because the initializer of saved_ already hands this buffer to
  // std::cerr and so needs it constructed.
  Buffer buffer_;
  std::streambuf* saved_;
};

// What a client would know after the whole stream: the joined text, the last error message, and
// whether a complete event and a keep-alive comment were seen. An empty error means that no error
// event came, or one with an empty message.
struct Streamed {
  std::string text;
  std::string error;
  bool complete = false;
  bool kept_alive = false;
};

// Cuts the body at blank lines and folds the frames into one result. Deltas "Alpha " and "beta"
// become "Alpha beta". A delta without content or an error without message throws from at(), which
// fails the test instead of hiding a malformed event.
Streamed read_stream(const std::string& body) {
  Streamed streamed;
  for (std::size_t start = 0; start < body.size();) {
    std::size_t end = body.find("\n\n", start);
    if (end == std::string::npos) end = body.size();
    const std::string frame = body.substr(start, end - start);
    start = end + 2;
    if (frame == ": keep-alive") streamed.kept_alive = true;
    // Comments and other frames without a data field end here; what follows would try to parse
    // them as JSON.
    if (!frame.starts_with("data: ")) continue;
    json event = json::parse(frame.substr(6));
    const std::string type = event.value("type", "");
    if (type == "delta") streamed.text += event.at("content").get<std::string>();
    if (type == "error") streamed.error = event.at("message").get<std::string>();
    if (type == "complete") streamed.complete = true;
  }
  return streamed;
}

class AiProviderTest : public ::testing::Test {
 protected:
  LogCapture log_;
  ChatStandIn stand_in_;
  RunningService service_{ServiceSetup{true,
                                       true,
                                       {},
                                       [this](app::Options& options) {
                                         ai::ProviderSettings& provider = options.ai.provider;
                                         provider.base_url = stand_in_.base_url();
                                         // The order is checked by the tests: "steady" comes first
                                         // and is therefore the default for an empty model name.
                                         // These eleven models take indexes 0 to 10 and are marked
                                         // as having no vision; "seer" follows at index 11 with
                                         // vision.
                                         for (const char* model :
                                              {"steady", "unmetered", "busy-once", "broken", "cut", "garbled",
                                               "endless", "silent", "thinking", "slow", "echo-key"}) {
                                           provider.models.push_back({model, false});
                                         }
                                         provider.models.push_back({"seer", true});
                                         provider.api_key = kKey;
                                         // The idle limit is longer than the 150ms keep-alive
                                         // interval, so a quiet provider leaves room for
                                         // keep-alive comments before the request is given up.
                                         provider.idle_timeout = 500ms;
                                         provider.retry_base = 20ms;
                                         provider.max_answer_bytes = 64 * 1024;
                                         options.ai.keep_alive = 150ms;
                                       },
                                       nullptr}};
  LibraryClient reader_{service_, "reader@example.org"};

  std::int64_t upload() {
    return reader_.upload_pdf(reader_.system_group(), "fixture.pdf", make_pdf()).at("id").get<std::int64_t>();
  }

  // Blocks until the stream has ended and returns the HTTP status with the complete body. If the
  // request itself fails, the expectation is recorded and the status is 0, so callers that compare
  // the status fail too instead of dereferencing an empty result.
  std::pair<int, std::string> summarize(std::int64_t paper, const std::string& model,
                                        const std::string& mode = "academic_summary") {
    httplib::Client client = service_.client();
    client.set_read_timeout(20s);
    httplib::Result result =
        client.Post("/api/papers/" + std::to_string(paper) + "/summarize/stream",
                    httplib::Headers{{"Authorization", "Bearer " + reader_.token()}},
                    json{{"model", model}, {"summary_type", mode}}.dump(), "application/json");
    EXPECT_TRUE(result);
    return result ? std::pair{result->status, result->body} : std::pair{0, std::string()};
  }

  // The ledger lists the newest entry first, so item 0 is the outcome of the latest run. On an
  // empty ledger at(0) throws.
  json last_ledger_entry() { return reader_.get("/api/membership/ledger").body.at("items").at(0); }
  double remaining() { return reader_.get("/api/me/usage").body.at("remaining_percent").get<double>(); }
};

TEST_F(AiProviderTest, ModelsListTheProviderFirstAndTheBuiltInEngineLast) {
  LibraryAnswer models = reader_.get("/api/models");
  ASSERT_EQ(models.status, 200);
  // Eleven models without vision, "seer" and the built-in engine make 13.
  ASSERT_EQ(models.body.size(), 13u);
  EXPECT_EQ(models.body.front(), (json{{"model", "steady"}, {"supports_vision", false}}));
  EXPECT_EQ(models.body.at(11), (json{{"model", "seer"}, {"supports_vision", true}}));
  EXPECT_EQ(models.body.back(), (json{{"model", ai::kBuiltinModel}, {"supports_vision", false}}));
  EXPECT_EQ(models.body.dump().find(kKey), std::string::npos);
}

TEST_F(AiProviderTest, TheProviderSummarizesThePaperItsServerHasReadAndIsChargedWhatItCounted) {
  std::int64_t paper = upload();
  auto [status, body] = summarize(paper, "");  // the first configured model is the default
  ASSERT_EQ(status, 200) << body;
  Streamed streamed = read_stream(body);
  EXPECT_EQ(streamed.error, "");
  EXPECT_TRUE(streamed.complete) << body;
  EXPECT_EQ(streamed.text, "Alpha beta gamma.");

  std::vector<ChatStandIn::Seen> seen = stand_in_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].authorization, std::string("Bearer ") + kKey);
  EXPECT_EQ(seen[0].body.at("model"), "steady");
  EXPECT_EQ(seen[0].body.at("stream"), true);
  // Two messages are sent, and the second, at index 1, carries the paper's text along with its
  // page marker.
  ASSERT_EQ(seen[0].body.at("messages").size(), 2u);
  const std::string prompt = seen[0].body.at("messages")[1].at("content").get<std::string>();
  EXPECT_NE(prompt.find("Some body text for the test fixture"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("[第 1 页]"), std::string::npos) << prompt;

  json charge = last_ledger_entry();
  EXPECT_EQ(charge.at("kind"), "settle");
  EXPECT_EQ(charge.at("units_delta"), -4321);

  // Without usage from the server the charge is an estimate; a 429 is retried.
  struct Case {
    const char* model;
    std::size_t requests;
    bool counted;
  };
  // "unmetered" needs one request and must be charged something above zero other than 4321.
  // "busy-once" needs two requests, and its charge must still be 4321, so the refused first
  // attempt adds nothing.
  for (const Case& c : {Case{"unmetered", 1, false}, Case{"busy-once", 2, true}}) {
    auto [again, answer] = summarize(paper, c.model);
    ASSERT_EQ(again, 200);
    EXPECT_TRUE(read_stream(answer).complete) << c.model << ": " << answer;
    EXPECT_EQ(stand_in_.request_count(c.model), c.requests) << c.model;
    json entry = last_ledger_entry();
    EXPECT_EQ(entry.at("kind"), "settle") << c.model;
    const std::int64_t charged = -entry.at("units_delta").get<std::int64_t>();
    EXPECT_GT(charged, 0) << c.model;
    // Compares two booleans: a charge of 4321 must appear exactly when the case expects a counted
    // one, so an estimate that happened to equal 4321 would fail.
    EXPECT_EQ(charged == 4321, c.counted) << c.model << ": " << charged;
  }
}

TEST_F(AiProviderTest, EveryProviderFailureEndsInAClearErrorAndARefundWithoutTheKey) {
  std::int64_t paper = upload();
  struct Case {
    const char* model;
    std::string error;
    std::size_t requests;
  };
  // A 500 is tried three times before the error is reported, while the other failures end after
  // one request. That includes the 401, where trying again with the same key could not help. The
  // server's own message is passed on, with the key in it replaced by ***.
  const Case cases[] = {
      {"broken", "AI 服务出错（500）：try later", 3},
      {"cut", "AI 服务的连接中途断开", 1},
      {"garbled", ai::kProviderGarbled, 1},
      {"endless", ai::kProviderTooLong, 1},
      {"silent", "AI 服务长时间没有响应，已停止等待", 1},
      {"echo-key", "AI 服务拒绝了请求（401）：bad key Bearer ***", 1},
  };
  for (const Case& c : cases) {
    auto [status, body] = summarize(paper, c.model);
    // The status is 200 even for a failed run, since the failure is reported as an error event
    // inside the stream.
    ASSERT_EQ(status, 200) << c.model;
    Streamed streamed = read_stream(body);
    EXPECT_EQ(streamed.error, c.error) << c.model;
    EXPECT_FALSE(streamed.complete) << c.model;
    EXPECT_EQ(stand_in_.request_count(c.model), c.requests) << c.model;
    EXPECT_EQ(body.find(kKey), std::string::npos) << c.model;
    EXPECT_EQ(last_ledger_entry().at("kind"), "refund") << c.model;
  }
  // Checked after all six failures together, so a single hold that was not fully returned would
  // leave less than 100.
  EXPECT_EQ(remaining(), 100.0);
  EXPECT_EQ(reader_.get("/api/models").status, 200);  // still serving
  EXPECT_EQ(log_.text().find(kKey), std::string::npos);
}

TEST_F(AiProviderTest, AClientThatLeavesStopsTheProviderRequestWithinASecond) {
  std::int64_t paper = upload();
  std::chrono::steady_clock::time_point left;
  {
    // The client lives only in this block, so its connection is gone before the waiting below
    // begins.
    httplib::Client client = service_.client();
    httplib::Request request;
    request.method = "POST";
    request.path = "/api/papers/" + std::to_string(paper) + "/summarize/stream";
    request.headers = {{"Authorization", "Bearer " + reader_.token()}, {"Content-Type", "application/json"}};
    request.body = json{{"model", "thinking"}, {"summary_type", "academic_summary"}}.dump();
    std::string received;
    // Returning false makes httplib abort the transfer. The chunks are gathered first and the
    // search runs over the whole text, so "Alpha" is found even when it is split between two
    // chunks.
    request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      received.append(data, length);
      return received.find("Alpha") == std::string::npos;  // leave once the text has begun
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    client.send(request, response, error);
    left = std::chrono::steady_clock::now();
    EXPECT_NE(received.find("Alpha"), std::string::npos);
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!stand_in_.client_left() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(stand_in_.client_left());
  EXPECT_LT(*stand_in_.client_left() - left, 1500ms);
  // The refund is written by the service on its own time, after the client has gone, so the ledger
  // is polled instead of read once.
  while (last_ledger_entry().at("kind") != "refund" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(last_ledger_entry().at("kind"), "refund");
  EXPECT_EQ(remaining(), 100.0);
}

TEST_F(AiProviderTest, AQuietStreamIsKeptAliveWithComments) {
  std::int64_t paper = upload();
  auto [status, body] = summarize(paper, "slow");
  ASSERT_EQ(status, 200);
  Streamed streamed = read_stream(body);
  EXPECT_TRUE(streamed.kept_alive) << body;
  EXPECT_TRUE(streamed.complete) << body;
  // The comments must not leak into the answer: the text is the same as that of a stream without
  // pauses.
  EXPECT_EQ(streamed.text, "Alpha beta gamma.");
}

TEST_F(AiProviderTest, ModelChoicesAreCheckedBeforeAnyWork) {
  std::int64_t paper = upload();
  struct Case {
    const char* model;
    const char* mode;
    int status;
    const char* detail;
  };
  // The mode is checked against the chosen model: "steady" has no vision and is refused for
  // figure_summary, while "seer" is accepted for the same mode.
  const Case cases[] = {
      {"nope", "academic_summary", 400, "未知的 AI 模型：nope"},
      {"steady", "figure_summary", 400, "所选模型不支持识图，无法生成 Figure 总结；请选择支持识图的模型"},
      {"seer", "figure_summary", 200, ""},
  };
  for (const Case& c : cases) {
    auto [status, body] = summarize(paper, c.model, c.mode);
    EXPECT_EQ(status, c.status) << c.model << ": " << body;
    // A refusal is a plain JSON object, but an accepted run answers with an event stream, which
    // json::parse would reject.
    if (c.status != 200) {
      EXPECT_EQ(json::parse(body).at("detail"), c.detail) << c.model;
    }
  }
  EXPECT_EQ(stand_in_.request_count("nope") + stand_in_.request_count("steady"), 0u);
  EXPECT_EQ(stand_in_.request_count("seer"), 1u);
}

TEST_F(AiProviderTest, AnUploadedPaperIsIndexedInTheBackground) {
  std::int64_t paper = upload();
  // Opens the service's own database file a second time, so the index state can be watched without
  // a request that might itself cause the paper to be read.
  auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(database);
  // The ASSERT returns from the inner lambda only. If the status cannot be read, seen stays at
  // missing, and the loop below goes on polling until its deadline.
  auto state = [&] {
    ai::TextState seen = ai::TextState::missing;
    database.value()->with_connection([&](db::Connection& connection) {
      vmr::Result<ai::TextStatus> status = ai::text_status(connection, paper);
      ASSERT_TRUE(status);
      seen = status.value().state;
    });
    return seen;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Any state other than missing ends the wait, so a paper that ended in another state fails the
  // check below at once rather than after ten seconds.
  while (state() == ai::TextState::missing && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(state(), ai::TextState::ready);
}

TEST(CompletionStream, ChunksCutAnywhereReadTheSame) {
  // Holds a comment, a delta without content, a word split between two deltas, a frame with an
  // event line, and a usage chunk whose choices are empty, before the closing [DONE].
  const std::string lf =
      ": comment\n\ndata: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\"注意\"}}]}\n\n"
      "event: ignored\ndata: {\"choices\":[{\"delta\":{\"content\":\"力 works\"}}]}\n\n"
      "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":7,\"completion_tokens\":3}}\n\ndata: [DONE]\n\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    std::string bytes;
    std::size_t piece;
  };
  // Whole input at once, then CRLF one byte at a time, then pieces of five bytes. Single bytes
  // separate each \r from its \n and spread a three-byte character such as 注 over three calls, so
  // the parser has to carry unfinished lines between calls.
  for (const Case& c : {Case{lf, lf.size()}, Case{crlf, 1}, Case{lf, 5}}) {
    ai::CompletionStream stream;
    std::string text;
    ai::CompletionStream::Step step = ai::CompletionStream::Step::more;
    for (std::size_t at = 0; at < c.bytes.size(); at += c.piece) {
      step = stream.feed(std::string_view(c.bytes).substr(at, c.piece), [&](std::string_view piece) {
        text += piece;
        return true;
      });
    }
    // step holds the answer of the last feed only, so the stream must still report done after its
    // final bytes.
    EXPECT_EQ(step, ai::CompletionStream::Step::done) << c.piece;
    EXPECT_EQ(text, "注意力 works") << c.piece;
    // Prompt and completion tokens are added: 7 + 3 = 10.
    EXPECT_EQ(stream.reported_tokens(), 10) << c.piece;
  }
}

}  // namespace
}  // namespace vmr::service::testing
