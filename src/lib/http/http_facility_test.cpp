/*
 * Drives the facility through the bridge, as the page would, against a real HTTP server on a
 * loopback port. The test thread plays the main thread: tasks posted by workers wait in a queue
 * that runs while `call` waits for its reply, whereas `start` only dispatches. A promise holds
 * back the second event of the streaming route, which lets tests catch a read while it is still
 * waiting. The cases cover whole exchanges, streaming, cancelling, redirects and refused requests.
 */
#include "http/http_facility.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/test_bridge.h"
#include "core/base64.h"

namespace vmr {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using testing::MainQueue;
using testing::NoPlatform;
using testing::RecordingReply;

class HttpFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get("/redirect-in",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    server_.Get("/redirect-out", [](const httplib::Request&, httplib::Response& res) {
      // Nothing has to listen there: the redirect must be refused for leaving the scope, before
      // any connection.
      res.set_redirect("http://127.0.0.1:9/elsewhere");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Header and body are joined in one answer, so a single read proves that both arrived.
      res.set_content(req.get_header_value("X-Test") + ":" + req.body, "text/plain");
    });
    // Sends one event, then waits until the test has read it before sending the second.
    server_.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](size_t offset, httplib::DataSink& sink) {
        // `offset` is the number of bytes sent so far, so zero marks the first call and the next
        // one produces the second event.
        if (offset == 0) {
          sink.write("data: 1\n\n", 9);
        } else {
          // The time limit keeps the server thread from hanging when a test fails before releasing
          // it.
          first_chunk_read_.get_future().wait_for(5s);
          sink.write("data: 2\n\n", 9);
          sink.done();
        }
        return true;
      });
    });
    // Binding first gives the port needed for the origin; a free port lets several runs share a
    // machine.
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    // The scope is made from this server's origin, so a URL on another port or scheme falls
    // outside it.
    facility_ =
        std::make_unique<HttpFacility>(HttpScope::create(origin_).value(),
                                       [this](std::function<void()> task) { main_.post(std::move(task)); });
    facility_->register_ops(bridge_);
  }
  void TearDown() override {
    // The facility goes first, cancelling its transfers and waiting for the workers while the
    // server still exists; the server thread must be joined before its std::thread is destroyed.
    facility_.reset();
    server_.stop();
    server_thread_.join();
  }

  // Does not run the queue, so the reply is set on return only if the operation answered at once.
  std::shared_ptr<RecordingReply> start(const std::string& op, const json& args) {
    auto reply = std::make_shared<RecordingReply>();
    bridge_.dispatch({{"kind", "facility"}, {"facility", "http"}, {"op", op}, {"args", args}}, reply);
    return reply;
  }
  std::shared_ptr<RecordingReply> call(const std::string& op, const json& args) {
    auto reply = start(op, args);
    // Running the queue here is what lets worker notifications reach the facility.
    EXPECT_TRUE(main_.run_until([&] { return reply->sent(); })) << op;
    return reply;
  }
  std::int64_t create(const std::string& method, const std::string& path, json body = nullptr,
                      json headers = json::array()) {
    auto reply =
        call("fetch", {{"method", method}, {"url", origin_ + path}, {"headers", headers}, {"body", body}});
    EXPECT_FALSE(reply->error) << *reply->error;
    // Ids start at 1, so -1 cannot be mistaken for a real request.
    return reply->value.value("rid", std::int64_t{-1});
  }
  // Reads the whole body; each element is one answer of fetch_read_body.
  std::vector<std::string> read_all(std::int64_t rid) {
    std::vector<std::string> chunks;
    for (;;) {
      auto reply = call("fetch_read_body", {{"rid", rid}});
      // An error ends the reading just like `done`; a body cut short shows up as chunks missing
      // from the caller's comparison.
      if (reply->error || reply->value.value("done", false)) return chunks;
      chunks.push_back(*base64_decode(reply->value["chunk"].get<std::string>()));
    }
  }

  httplib::Server server_;
  std::thread server_thread_;
  int port_ = 0;
  std::string origin_;
  // A promise hands out its future once and is set once, so a test can stream through only one
  // request.
  std::promise<void> first_chunk_read_;
  MainQueue main_;
  NoPlatform platform_;
  FsScope scope_;
  // Built from the two members above and used by the bridge below, so the order of declaration
  // matters.
  CommandContext context_{platform_, scope_, {}};
  Bridge bridge_{context_};
  std::unique_ptr<HttpFacility> facility_;
};

TEST_F(HttpFacilityTest, SendsAndReadsAResponse) {
  const auto rid = create("GET", "/hello");
  auto head = call("fetch_send", {{"rid", rid}});
  ASSERT_FALSE(head->error) << *head->error;
  EXPECT_EQ(head->value["status"], 200);
  EXPECT_EQ(head->value["url"], origin_ + "/hello");
  EXPECT_EQ(read_all(rid), std::vector<std::string>{"hello"});
}

TEST_F(HttpFacilityTest, CarriesMethodHeadersAndBody) {
  // json::array keeps the inner pair a list; plain nested braces would make an object, which the
  // facility refuses as `headers`.
  const auto rid = create("POST", "/echo", base64_encode("{\"a\":1}"), json::array({{"X-Test", "yes"}}));
  call("fetch_send", {{"rid", rid}});
  EXPECT_EQ(read_all(rid), std::vector<std::string>{"yes:{\"a\":1}"});
}

TEST_F(HttpFacilityTest, StreamsAChunkBeforeTheNextIsProduced) {
  const auto rid = create("GET", "/stream");
  call("fetch_send", {{"rid", rid}});
  auto first = call("fetch_read_body", {{"rid", rid}});
  ASSERT_FALSE(first->error);
  // The second event is still held back here, so an answer with the first alone shows that chunks
  // are passed on before the body ends.
  EXPECT_EQ(*base64_decode(first->value["chunk"].get<std::string>()), "data: 1\n\n");
  first_chunk_read_.set_value();
  EXPECT_EQ(read_all(rid), std::vector<std::string>{"data: 2\n\n"});
}

TEST_F(HttpFacilityTest, CancelFailsTheWaitingReadWithRequestCancelled) {
  const auto rid = create("GET", "/stream");
  call("fetch_send", {{"rid", rid}});
  call("fetch_read_body", {{"rid", rid}});  // the first event; the server now holds the second back
  // `call` would run the queue until its time ran out, as no data can come yet.
  auto waiting = start("fetch_read_body", {{"rid", rid}});
  EXPECT_FALSE(waiting->sent());
  call("fetch_cancel", {{"rid", rid}});
  // Released before the assertions, since a failing ASSERT leaves the test and the server would
  // sit out its wait.
  first_chunk_read_.set_value();
  ASSERT_TRUE(waiting->error.has_value());
  EXPECT_EQ(*waiting->error, "Request cancelled");
  // The entry is gone, so a later read fails with the same text as the one that was waiting.
  EXPECT_EQ(*call("fetch_read_body", {{"rid", rid}})->error, "Request cancelled");
}

TEST_F(HttpFacilityTest, CancellingEverythingFreesEveryPlaceAndAnswersWhatWaits) {
  const auto streaming = create("GET", "/stream");
  call("fetch_send", {{"rid", streaming}});
  call("fetch_read_body", {{"rid", streaming}});
  auto waiting = start("fetch_read_body", {{"rid", streaming}});
  // Every other place is taken by a request that is never sent.
  for (int created = 0; !call("fetch", {{"method", "GET"}, {"url", origin_ + "/hello"}})->error; ++created)
    ASSERT_LT(created, 1000) << "no limit on transfers";
  // Has to answer the waiting read and also drop the unsent requests that fill the table.
  facility_->cancel_all();
  first_chunk_read_.set_value();
  ASSERT_TRUE(waiting->error.has_value());
  EXPECT_EQ(*waiting->error, "Request cancelled");
  EXPECT_EQ(*call("fetch_read_body", {{"rid", streaming}})->error, "Request cancelled");
  // Would be refused for too many requests if any of the places were still missing a release.
  const auto fresh = create("GET", "/hello");
  call("fetch_send", {{"rid", fresh}});
  EXPECT_EQ(read_all(fresh), std::vector<std::string>{"hello"});
}

TEST_F(HttpFacilityTest, FollowsRedirectsInsideTheScopeOnly) {
  const auto inside = create("GET", "/redirect-in");
  auto head = call("fetch_send", {{"rid", inside}});
  ASSERT_FALSE(head->error);
  EXPECT_EQ(head->value["url"], origin_ + "/hello");
  EXPECT_EQ(read_all(inside), std::vector<std::string>{"hello"});

  const auto outside = create("GET", "/redirect-out");
  auto refused = call("fetch_send", {{"rid", outside}});
  ASSERT_TRUE(refused->error.has_value());
  // The text must be the scope's refusal; a failed connection to that port would give an error
  // too, but not this one.
  EXPECT_NE(refused->error->find("not allowed on the configured scope"), std::string::npos)
      << *refused->error;
}

TEST_F(HttpFacilityTest, AnswersANoContentStatusWithoutABody) {
  const auto rid = create("GET", "/empty");
  auto head = call("fetch_send", {{"rid", rid}});
  // No read follows: the facility drops the request as soon as it has answered with a 204.
  EXPECT_EQ(head->value["status"], 204);
}

TEST_F(HttpFacilityTest, RefusesBadRequestsBeforeSendingAnything) {
  // Each case breaks one rule, and the expected text shows which check caught it. The second
  // differs from the allowed origin only in its scheme; the last has no method, which arrives as
  // null and so is not a string.
  const std::vector<std::pair<json, std::string>> cases{
      {{{"method", "GET"}, {"url", "http://127.0.0.1:1/x"}}, "not allowed on the configured scope"},
      {{{"method", "GET"}, {"url", "https://127.0.0.1:" + std::to_string(port_) + "/x"}}, "not allowed"},
      {{{"method", "TRACE"}, {"url", origin_ + "/x"}}, "method not allowed"},
      {{{"method", "GET"}, {"url", origin_ + "/x"}, {"headers", json::array({{"Host", "evil"}})}},
       "header not allowed"},
      {{{"method", "GET"}, {"url", origin_ + "/x"}, {"headers", json::array({{"X-A", "a\r\nB: b"}})}},
       "invalid header"},
      {{{"method", "POST"}, {"url", origin_ + "/x"}, {"body", "***"}}, "not valid base64"},
      {{{"url", origin_}}, "must be strings"},
  };
  for (const auto& [args, expected] : cases) {
    auto reply = call("fetch", args);
    ASSERT_TRUE(reply->error.has_value()) << args;
    EXPECT_NE(reply->error->find(expected), std::string::npos) << args << " -> " << *reply->error;
  }
  // An id that was never given out is answered like a cancelled one.
  EXPECT_EQ(*call("fetch_send", {{"rid", 999}})->error, "Request cancelled");
}

}  // namespace
}  // namespace vmr
