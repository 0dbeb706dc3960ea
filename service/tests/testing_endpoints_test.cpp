// The /api/_test/ endpoints that end-to-end tests drive, and that they exist only when asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_service.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// Starts a service for each test and drives its stream, status and echo endpoints over real HTTP,
// checking both what they answer and that they can be absent. gtest builds a new fixture object
// per test, so each fixture test has a service of its own and one of them can stop it without
// disturbing the rest. The stream tests cover pacing, parameter limits and shutdown, while the
// others compare complete answers or single echoed fields. The last test uses no fixture, because
// it needs a service set up in another way.
class TestingEndpointsTest : public ::testing::Test {
 protected:
  RunningService service_;
};

TEST_F(TestingEndpointsTest, StreamDeliversEachChunkAsItIsProduced) {
  std::vector<std::string> pieces;
  httplib::Client client = service_.client();
  // 400 ms between chunks: were the answer buffered, the first piece to arrive would hold them all.
  auto result =
      client.Get("/api/_test/stream?chunks=3&interval_ms=400", [&](const char* data, std::size_t size) {
        // A piece is whatever bytes arrived together, not necessarily one chunk. Returning true
        // keeps the download going; false would cancel it.
        pieces.emplace_back(data, size);
        return true;
      });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/event-stream");
  EXPECT_EQ(result->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_EQ(result->get_header_value("Cache-Control"), "no-cache");
  // This must stop the test on failure, because front() on an empty vector is undefined.
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.front(), "data: chunk 0\n\n");
  // Later pieces may be split or merged on the way, so only their concatenation is compared: three
  // chunks, numbered 0 to 2.
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  EXPECT_EQ(whole, "data: chunk 0\n\ndata: chunk 1\n\ndata: chunk 2\n\n");
}

TEST_F(TestingEndpointsTest, StreamRefusesOutOfRangeParameters) {
  // The values 0 and 101 lie just outside the accepted chunk counts. "3x" shows that trailing
  // characters spoil the whole number instead of being read as 3, and "chunks=" that an empty
  // value is refused, not replaced by a default.
  for (const char* query : {"chunks=0", "chunks=101", "chunks=-1", "chunks=abc", "chunks=3x",
                            "interval_ms=2001", "interval_ms=-5", "chunks="}) {
    SCOPED_TRACE(query);
    auto result = service_.client().Get(std::string("/api/_test/stream?") + query);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_TRUE(json::parse(result->body).at("detail").get<std::string>().starts_with("Query parameter"));
  }
  // Both limits are inclusive: 100 chunks are accepted, the last one numbered 99, and an interval
  // of 0 is valid.
  auto edge = service_.client().Get("/api/_test/stream?chunks=100&interval_ms=0");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->status, 200);
  EXPECT_NE(edge->body.find("data: chunk 99\n\n"), std::string::npos);
}

TEST_F(TestingEndpointsTest, StoppingTheServiceEndsARunningStream) {
  // Carries the news of the first chunk from the reader thread to the test thread, so that the
  // stop is requested only while a stream is known to be running.
  std::promise<void> first_chunk;
  auto reader = std::async(std::launch::async, [&] {
    bool announced = false;
    return service_.client().Get("/api/_test/stream?chunks=100&interval_ms=2000",
                                 [&](const char*, std::size_t) {
                                   // The callback runs for every piece, but a second set_value()
                                   // on the same promise would throw, hence the flag.
                                   if (!announced) first_chunk.set_value();
                                   announced = true;
                                   return true;
                                 });
  });
  first_chunk.get_future().wait();
  // Stopping on a thread of its own lets the test time it with wait_for() instead of being blocked
  // inside stop().
  auto stopping = std::async(std::launch::async, [&] { service_.stop(); });
  // A generous bound: without the shutdown signal the stream would hold the stop for 200 seconds.
  EXPECT_EQ(stopping.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The reader uses the promise and the fixture by reference, so it has to finish before they go
  // away. Its result is not examined; only the end of the read matters here.
  reader.wait();
}

TEST_F(TestingEndpointsTest, StatusAnswersTheRequestedCode) {
  struct Case {
    const char* code;
    int status;
    const char* body;
  };
  // The ends of the range, 200 and 599, are answered as asked, while 199 and 600 just outside it
  // give 400. "0200" is refused although its value is 200, so the spelling counts too. A 204
  // answer carries no body in HTTP, hence the empty string.
  const Case cases[] = {
      {"200", 200, R"({"detail":"status 200"})"},
      {"204", 204, ""},
      {"401", 401, R"({"detail":"status 401"})"},
      {"418", 418, R"({"detail":"status 418"})"},
      {"503", 503, R"({"detail":"status 503"})"},
      {"599", 599, R"({"detail":"status 599"})"},
      {"199", 400, R"({"detail":"The status code must be a number from 200 to 599"})"},
      {"600", 400, R"({"detail":"The status code must be a number from 200 to 599"})"},
      {"abc", 400, R"({"detail":"The status code must be a number from 200 to 599"})"},
      {"0200", 400, R"({"detail":"The status code must be a number from 200 to 599"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto result = service_.client().Get(std::string("/api/_test/status/") + c.code);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
  }
}

TEST_F(TestingEndpointsTest, EchoReturnsMethodHeadersAndBody) {
  // The names are sent in mixed case and looked up below in lower case; the values must come back
  // unchanged.
  httplib::Headers headers = {{"X-Custom-Thing", "Value One"}, {"Authorization", "Bearer abc"}};
  auto result = service_.client().Post("/api/_test/echo", headers, "中文 body", "text/plain; charset=utf-8");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  json echo = json::parse(result->body);
  EXPECT_EQ(echo.at("method"), "POST");
  EXPECT_EQ(echo.at("body"), "中文 body");
  EXPECT_EQ(echo.at("headers").at("x-custom-thing"), "Value One");
  EXPECT_EQ(echo.at("headers").at("authorization"), "Bearer abc");
  EXPECT_EQ(echo.at("headers").at("content-type"), "text/plain; charset=utf-8");
  // cpp-httplib's server can add connection details under such names to a request's headers. They
  // must not be echoed as if the client had sent them.
  EXPECT_FALSE(echo.at("headers").contains("remote_addr"));
  EXPECT_FALSE(echo.at("headers").contains("local_port"));
}

TEST_F(TestingEndpointsTest, EchoCarriesBodiesThatAreNotUtf8) {
  // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
  // swallow the b. The byte 0xFF never occurs in valid UTF-8.
  auto result = service_.client().Post("/api/_test/echo",
                                       std::string("a\xff"
                                                   "b"),
                                       "application/octet-stream");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // JSON text has to be UTF-8, so the stray byte comes back as U+FFFD, encoded EF BF BD, with its
  // neighbours a and b intact.
  EXPECT_EQ(json::parse(result->body).at("body"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(TestingEndpointsAbsent, TheyAreNotFoundWithoutTheFlag) {
  RunningService service(ServiceSetup{false, true, {}, {}, {}});
  for (const char* path : {"/api/_test/stream", "/api/_test/status/200"}) {
    SCOPED_TRACE(path);
    auto result = service.client().Get(path);
    // A result proves that the server answered, which tells a missing route from a service that is
    // not running.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
  }
  // Echo is tried with POST, the method that works when the endpoint exists, so the 404 cannot be
  // blamed on the method.
  EXPECT_EQ(service.client().Post("/api/_test/echo", "x", "text/plain")->status, 404);
}

}  // namespace
}  // namespace vmr::service::testing
