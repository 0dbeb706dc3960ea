// The HTTP rules every request goes through: routing errors, the error body, body limits, hostile
// request targets, and that the service keeps serving after all of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "http/gzip.h"
#include "http/json_body.h"
#include "http/request_log.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// The limit held against in the body tests is one of these: 1048576 bytes, the number spelled out
// in the 413 detail.
constexpr std::size_t kMiB = 1024 * 1024;

// Routes that exist only in these tests, to reach the JSON helper, a handler that throws and a route
// with its own body limit.
void add_probe_routes(http::Router& router) {
  // Parses the whole body as an object first, then reads one field. Either step hands its own
  // problem back as the outcome, so the 400 texts in the failure table come from the JSON helpers
  // and not from this route.
  router.post("/api/_probe/json", [](const http::Request& request) -> http::Outcome<http::Reply> {
    http::Outcome<json> body = http::parse_json_object_body(request);
    if (!body) return std::move(body).problem();
    http::Outcome<std::string> name = http::required_field<std::string>(body.value(), "name");
    if (!name) return std::move(name).problem();
    return http::Reply::json({{"name", name.value()}});
  });
  // The exception text carries the word "secret" so that the failure table can search the answers
  // for it and notice if the text of an exception reaches the client.
  router.get("/api/_probe/throw", [](const http::Request&) -> http::Outcome<http::Reply> {
    throw std::runtime_error("secret internals at /srv/db");
  });
  // Answers only the size it received, which lets the limit test check that the entire body
  // reached the handler.
  router.post(
      "/api/_probe/upload",
      [](const http::Request& request) -> http::Outcome<http::Reply> {
        return http::Reply::json({{"size", request.body().size()}});
      },
      http::RouteOptions{3 * kMiB});
}

// GoogleTest builds a new fixture object for each TEST_F, so every test here runs against a
// service of its own and nothing one test does to it carries over to the next.
class HttpTest : public ::testing::Test {
 protected:
  RunningService service_{ServiceSetup{true, true, add_probe_routes, {}, {}}};
};

// Dereferences the result, so callers check that there was an answer first. A body that is not
// JSON makes the parse throw, which GoogleTest reports as a failure of the test.
json detail_of(const httplib::Result& result) { return json::parse(result->body); }

TEST_F(HttpTest, HealthAnswersStatusAndVersion) {
  auto result = service_.client().Get("/api/health");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
  // Whole objects are compared: an extra key in the answer fails the test, while the order of the
  // keys does not matter.
  EXPECT_EQ(json::parse(result->body), (json{{"status", "ok"}, {"version", vmr::settings::kVersion}}));
  // Pins the constant to a literal, so a version change has to be made here as well.
  EXPECT_EQ(std::string(vmr::settings::kVersion), "26.2.11");
}

TEST_F(HttpTest, AnswersAreCompressedWithGzipNeverBrotli) {
  httplib::Client client = service_.client();
  // Otherwise the client would unpack answers by itself. With this off, the bodies below are
  // exactly what the service sent.
  client.set_decompress(false);
  auto offered_both = client.Get("/api/health", {{"Accept-Encoding", "gzip, deflate, br, zstd"}});
  ASSERT_TRUE(offered_both);
  EXPECT_EQ(offered_both->get_header_value("Content-Encoding"), "gzip");
  auto offered_brotli = client.Get("/api/health", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(offered_brotli);
  // A header that is missing reads as "", so this expects no coding at all. The next check agrees
  // with it: the body parses as JSON without being unpacked.
  EXPECT_EQ(offered_brotli->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(json::parse(offered_brotli->body).at("status"), "ok");
}

// The rows cover how HTTP writes the offer: names in any letter case with spaces around them, and
// a weight of zero, as "0" or "0.0", meaning refusal. "x-gzip" is there because a plain search for
// "gzip" inside the header would accept it.
TEST(ContentCoding, GzipIsChosenOnlyWhenOfferedAndNotRefused) {
  const std::pair<const char*, bool> cases[] = {
      {"gzip, deflate, br", true},
      {"br;q=1.0, gzip;q=0.8", true},
      {" BR ,GZIP", true},
      {"br", false},
      {"", false},
      {"gzip;q=0", false},
      {"gzip;q=0.0, br", false},
      {"x-gzip", false},
  };
  for (const auto& [offered, accepted] : cases) EXPECT_EQ(http::accepts_gzip(offered), accepted) << offered;
}

struct ErrorCase {
  const char* name;
  const char* method;
  const char* path;
  const char* body;
  int status;
  const char* detail;  // exact detail, or the start of it when it ends in "*"
};

// Method, path and body are data here, so a new failure needs only a new row. Each row is checked
// for status, content type and detail, and for text that must not get out.
TEST_F(HttpTest, FailuresAnswerWithOneJsonDetailShape) {
  const ErrorCase cases[] = {
      {"unknown API path", "GET", "/api/no-such-thing", "", 404, "Not Found"},
      {"unknown API path by POST", "POST", "/api/no-such-thing", "{}", 404, "Not Found"},
      {"bare /api", "GET", "/api", "", 404, "Not Found"},
      {"trailing slash is another path", "GET", "/api/health/", "", 404, "Not Found"},
      {"wrong method", "POST", "/api/health", "{}", 405, "Method Not Allowed"},
      {"wrong method, DELETE", "DELETE", "/api/health", "", 405, "Method Not Allowed"},
      {"non-GET on the website", "POST", "/app/paper/1", "x", 405, "Method Not Allowed"},
      {"malformed JSON", "POST", "/api/_probe/json", "{\"name\": ", 400,
       "Malformed JSON in the request body: *"},
      {"empty JSON body", "POST", "/api/_probe/json", "", 400,
       "The request body is empty; a JSON value was expected"},
      {"JSON that is not an object", "POST", "/api/_probe/json", "[1]", 400,
       "The request body must be a JSON object"},
      {"field of the wrong type", "POST", "/api/_probe/json", "{\"name\": 5}", 400,
       "Field 'name' must be a string"},
      {"missing field", "POST", "/api/_probe/json", "{}", 400, "Field 'name' is required"},
      {"handler exception", "GET", "/api/_probe/throw", "", 500, "Internal Server Error"},
  };
  httplib::Client client = service_.client();
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.body = c.body;
    // Only rows with a body carry a content type. The empty POST to the JSON probe goes without
    // one and must still get the detail about the empty body.
    if (*c.body != '\0') request.set_header("Content-Type", "application/json");
    auto result = client.send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    std::string detail = detail_of(result).at("detail").get<std::string>();
    std::string expected = c.detail;
    // The malformed-JSON row ends in "*" because only its opening words are fixed. The star is cut
    // off, and "Malformed JSON in the request body: " has to be the start of the detail, whatever
    // follows it.
    if (expected.ends_with('*')) {
      EXPECT_TRUE(detail.starts_with(expected.substr(0, expected.size() - 1))) << detail;
    } else {
      EXPECT_EQ(detail, expected);
    }
    // Searches the raw body rather than the detail, so a leak under another key would be found
    // too.
    EXPECT_EQ(result->body.find("secret"), std::string::npos) << "internals leaked: " << result->body;
  }
}

TEST_F(HttpTest, WrongMethodNamesTheAllowedOnes) {
  auto result = service_.client().Post("/api/health", "{}", "application/json");
  ASSERT_TRUE(result);
  // HTTP requires a 405 to name the allowed methods in Allow. HEAD is expected beside GET.
  EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD");
}

TEST_F(HttpTest, BodyLimitIsExactAndPerRoute) {
  httplib::Client client = service_.client();
  // The limit itself is still accepted: 1048576 bytes pass here, and 1048577 bytes are refused in
  // the next request.
  auto at_limit = client.Post("/api/_test/echo", std::string(kMiB, 'a'), "text/plain");
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->status, 200);

  auto over_limit = client.Post("/api/_test/echo", std::string(kMiB + 1, 'a'), "text/plain");
  ASSERT_TRUE(over_limit);
  EXPECT_EQ(over_limit->status, 413);
  EXPECT_EQ(detail_of(over_limit).at("detail"), "Request body is larger than the limit of 1048576 bytes");

  // 2 MiB lies between the 1 MiB that stops the echo route and the 3 MiB this route was registered
  // with, so it passes only if the route's own limit is used.
  auto larger_route =
      client.Post("/api/_probe/upload", std::string(2 * kMiB, 'a'), "application/octet-stream");
  ASSERT_TRUE(larger_route);
  EXPECT_EQ(larger_route->status, 200);
  EXPECT_EQ(json::parse(larger_route->body).at("size"), 2 * kMiB);
}

TEST_F(HttpTest, KeepAliveConnectionStaysUsableAfterRejectedBodies) {
  httplib::Client client = service_.client();
  client.set_keep_alive(true);
  // Three refusals in a row, each with a body the handler never uses. This one is just 10 bytes
  // over the limit. If the bytes of a refused body stayed on the connection, they would be read as
  // the start of the next request and the GET at the end would fail.
  ASSERT_EQ(client.Post("/api/_test/echo", std::string(kMiB + 10, 'a'), "text/plain")->status, 413);
  ASSERT_EQ(client.Post("/api/unknown", std::string(1000, 'a'), "text/plain")->status, 404);
  ASSERT_EQ(client.Post("/api/health", std::string(1000, 'a'), "text/plain")->status, 405);
  auto next = client.Get("/api/health");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(json::parse(next->body).at("status"), "ok");
}

TEST_F(HttpTest, FarOversizedBodiesAreRefusedUnreadAndTheConnectionClosed) {
  // These requests are written out by hand because they break off. The first declares 100 MiB and
  // sends none of it, so a server that waited for the body before judging its length would not
  // answer.
  const std::string cases[] = {
      // Declared length far over the limit: refused before a byte of it is read.
      "POST /api/_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n",
      // Chunked body that keeps going past the limit.
      "POST /api/_test/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
          [] {
            // Chunk sizes are in hexadecimal: 10000 is 65536 bytes. Forty chunks make 2621440
            // bytes, two and a half times the limit, and no closing zero chunk follows, so the
            // refusal has to come from counting while the body arrives.
            std::string chunks;
            std::string chunk(65536, 'b');
            for (int i = 0; i < 40; ++i) chunks += "10000\r\n" + chunk + "\r\n";
            return chunks;
          }(),
  };
  for (const std::string& request : cases) {
    std::string response = raw_exchange(service_.port(), request);
    // A client still sending when the connection is cut may lose the answer to the reset.
    if (request.find("chunked") != std::string::npos && response.empty()) continue;
    EXPECT_EQ(raw_status(response), 413) << response.substr(0, 200);
    EXPECT_NE(response.find("Connection: close"), std::string::npos);
    EXPECT_NE(response.find("\"detail\""), std::string::npos);
  }
  // A new client shows that only the offending connections were closed.
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

TEST_F(HttpTest, HostileRequestTargetsAreRefusedAndServingContinues) {
  // Gives the traversal rows a real file with known text to reach for, so that serving it would
  // show up in the answer.
  service_.dir().write("secret.txt", "top secret");
  struct Case {
    const char* name;
    std::string target;
    int status;
  };
  // %2e is a dot and %2f a slash, so the rules must also hold for the decoded path. %zz, %4 and
  // %g1 are not complete hexadecimal escapes.
  const Case cases[] = {
      {"dot-dot", "/../etc/passwd", 400},
      {"dot-dot inside", "/assets/../../secret.txt", 400},
      {"encoded dot-dot", "/%2e%2e/%2e%2e/etc/passwd", 400},
      {"encoded dot-dot, upper case", "/%2E%2E/secret.txt", 400},
      {"encoded slash and dot-dot", "/..%2f..%2fsecret.txt", 400},
      {"dot-dot under /api", "/api/../secret.txt", 400},
      {"bad percent-encoding", "/a%zz", 400},
      {"truncated percent-encoding", "/a%4", 400},
      {"bad percent-encoding in the query", "/api/health?x=%g1", 400},
      {"encoded NUL", "/index.html%00.png", 400},
      {"overlong URI", "/" + std::string(9000, 'a'), 400},
      {"absolute-form target", "http://example.com/index.html", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request line is put together by hand so that the target reaches the server byte for
    // byte; a client library might encode or change it.
    std::string response = raw_exchange(service_.port(), "GET " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(raw_status(response), c.status) << response.substr(0, 200);
    EXPECT_NE(response.find("{\"detail\":"), std::string::npos) << response.substr(0, 200);
    EXPECT_EQ(response.find("top secret"), std::string::npos);
    // "root:" is how /etc/passwd usually starts on Linux, so finding it would mean that file was
    // sent.
    EXPECT_EQ(response.find("root:"), std::string::npos);
  }
  auto still = service_.client().Get("/api/health");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);
}

TEST_F(HttpTest, GarbageOnTheWireGetsAJsonErrorAndServingContinues) {
  // In order: no valid request line, an unknown method, a GET with a body, and a length with
  // letters after the digits. The last must not be read as 12, or the server would wait for bytes
  // that never come.
  const std::string cases[] = {
      "NONSENSE\r\n\r\n",
      "BREW /api/health HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /api/health HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello",
      "POST /api/_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 12abc\r\n\r\n",
  };
  for (const std::string& request : cases) {
    std::string response = raw_exchange(service_.port(), request);
    // A request line that cannot be parsed at all may also just close the connection.
    int status = raw_status(response);
    // Only the first row may end with 0, taken here as no status received. The others must answer
    // 400.
    if (request.starts_with("NONSENSE") && status == 0) continue;
    EXPECT_EQ(status, 400) << request;
  }
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

TEST(RequestLogLine, WritesMethodPathStatusAndDurationWithControlBytesEscaped) {
  EXPECT_EQ(http::format_request_line("GET", "/api/health", 200, std::chrono::microseconds(1500)),
            "GET /api/health 200 1.5ms");
  // The newline in the path comes out as the four characters \x0A, so one request cannot write a
  // second, forged line into the log. A missing duration is written as "-".
  EXPECT_EQ(http::format_request_line("GET", "/a\nGET /forged 200", 404, std::nullopt),
            "GET /a\\x0AGET /forged 200 404 -");
  // Empty method and path become "-" too, which keeps four fields on the line.
  EXPECT_EQ(http::format_request_line("", "", 400, std::nullopt), "- - 400 -");
  // A path of 1001 characters has to be shortened for the line to stay under 400 bytes.
  std::string long_line = http::format_request_line("GET", "/" + std::string(1000, 'a'), 200, std::nullopt);
  EXPECT_LT(long_line.size(), 400u);
}

}  // namespace
}  // namespace vmr::service::testing
