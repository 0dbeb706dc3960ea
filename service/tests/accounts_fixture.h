// The account endpoints' test fixture: the service with a movable clock and the development outbox,
// plus a client speaking its API.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/statement.h"
#include "test_service.h"

namespace vmr::service::testing {

using json = nlohmann::json;

// Starts a service for each test and turns its HTTP replies into plain values that expectations
// can read. Requests built by the class's helpers go through post_text() or get(), and answer_of()
// turns the outcome into an Answer. Mailed codes come back over the development endpoint, and row
// counts straight from the database file, so a test can also check what was sent and stored.
// login_from() stands outside the class because it needs a client of its own, bound to another
// source address.
inline constexpr const char* kPassword = "correct horse";

// Status 0 with a null body means that no HTTP reply arrived, which no expected status matches.
struct Answer {
  int status = 0;
  json body;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  // Gives "" when the body is not an object or has no detail, so a success compares equal to an
  // expected "".
  std::string detail() const { return body.is_object() ? body.value("detail", "") : ""; }
};

// The service with a movable clock and the development outbox, plus a client speaking its API.
class AccountsTest : public ::testing::Test {
 protected:
  explicit AccountsTest(std::function<void(app::Options&)> configure = {})
      : clock_(std::make_shared<ManualClock>()),
        service_(ServiceSetup{false, true, {}, with_dev_outbox(std::move(configure)), clock_}) {}

  // The outbox is switched on first, so a test's own configure runs last and has the final say.
  static std::function<void(app::Options&)> with_dev_outbox(std::function<void(app::Options&)> configure) {
    return [configure](app::Options& options) {
      options.dev_outbox = true;
      if (configure) configure(options);
    };
  }

  static Answer answer_of(const httplib::Result& result) {
    if (!result) return {};
    // Parsing without exceptions turns an empty or non-JSON body, such as that of a 204, into a
    // discarded value instead of aborting the test.
    return {result->status, json::parse(result->body, nullptr, false), result->headers};
  }

  // Sends the body as it stands, which lets tests post malformed JSON.
  Answer post_text(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) {
    return answer_of(service_.client().Post(path.c_str(), headers, body, "application/json"));
  }
  Answer post(const std::string& path, const json& body, const httplib::Headers& headers = {}) {
    return post_text(path, body.dump(), headers);
  }
  Answer get(const std::string& path, const httplib::Headers& headers = {}) {
    return answer_of(service_.client().Get(path.c_str(), headers));
  }

  Answer register_user(const std::string& email, const std::string& password = kPassword,
                       const std::string& code = "") {
    return post("/api/auth/register",
                {{"email", email}, {"password", password}, {"full_name", "Ana"}, {"code", code}});
  }
  Answer login(const std::string& email, const std::string& password = kPassword,
               const std::string& client = "desktop") {
    return post("/api/auth/login", {{"email", email}, {"password", password}, {"client", client}});
  }
  Answer me(const std::string& access_token) {
    return get("/api/auth/me", {{"Authorization", "Bearer " + access_token}});
  }
  Answer refresh(const std::string& refresh_token) {
    return post("/api/auth/refresh", {{"refresh_token", refresh_token}});
  }
  // Registers (without a code) and signs in on the desktop: the token answer.
  json signed_in(const std::string& email) {
    EXPECT_EQ(register_user(email).status, 201);
    Answer tokens = login(email);
    EXPECT_EQ(tokens.status, 200) << tokens.detail();
    return tokens.body;
  }

  // The address goes into the query unescaped, so pass plain addresses without characters such as
  // & or +.
  std::vector<json> outbox(const std::string& email) {
    Answer answer = get("/api/_dev/outbox?email=" + email);
    EXPECT_EQ(answer.status, 200);
    return answer.body.at("messages").get<std::vector<json>>();
  }
  // Relies on the outbox listing the oldest message first; "" means none was sent.
  std::string last_code(const std::string& email) {
    std::vector<json> messages = outbox(email);
    return messages.empty() ? std::string() : messages.back().at("code").get<std::string>();
  }

  // Opens a second connection beside the running service's. The table name is joined into the SQL
  // because a name cannot be a bound parameter.
  std::int64_t rows(const char* table) {
    vmr::Result<db::Connection> connection =
        db::Connection::open(service_.data_dir() / app::kDatabaseFileName);
    EXPECT_TRUE(connection);
    vmr::Result<db::Statement> count =
        connection.value().prepare(std::string("SELECT count(*) FROM ") + table);
    EXPECT_TRUE(count);
    EXPECT_TRUE(count.value().step());
    return count.value().integer(0);
  }

  // Must stay declared before service_: members are initialized in this order, and the service is
  // handed this clock.
  std::shared_ptr<ManualClock> clock_;
  RunningService service_;
};

// Sends a sign-in from the loopback address `source` (127.0.0.x), so that tests can be several clients.
inline Answer login_from(int port, const std::string& source, const std::string& email,
                         const std::string& password, const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", port);
  // Runs before the connection is made. The port stays 0, so the system picks a free one and only
  // the address is fixed.
  client.set_socket_options([source](socket_t socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &address.sin_addr);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  });
  json body = {{"email", email}, {"password", password}, {"client", "desktop"}};
  auto result = client.Post("/api/auth/login", headers, body.dump(), "application/json");
  if (!result) return {};
  return {result->status, json::parse(result->body, nullptr, false), result->headers};
}

}  // namespace vmr::service::testing
