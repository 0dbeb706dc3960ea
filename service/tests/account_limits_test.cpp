// What keeps the account endpoints usable under pressure: the sign-in slow-down and its client
// address behind a proxy, renewal by two tabs at once, the daily caps on e-mail codes, code mail sent
// in the background, and refusals that come before any password hashing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "accounts/settings.h"
#include "accounts/sign_in_throttle.h"
#include "accounts_fixture.h"
#include "api/client_address.h"

namespace vmr::service::testing {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// --- the sign-in slow-down ----------------------------------------------------------------------

TEST(SignInDelay, GrowsFromTheFirstStepToTheLongestAfterTheFreeFailures) {
  // The delay doubles with each failure after the third: the fourth gives 1 s, the fifth 2 s, the
  // twelfth 256 s. The thirteenth would give 512 s and is cut to 300.
  accounts::Throttling limits;  // 3 free, 1 s first, 300 s longest
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},    {3, 0},    {4, 1},    {5, 2},   {6, 4},
                                                         {11, 128}, {12, 256}, {13, 300}, {60, 300}};
  for (auto [failures, delay] : cases) {
    EXPECT_EQ(accounts::sign_in_delay_seconds(limits, failures), delay) << failures;
  }
}

TEST(ClientAddress, ForwardedForCountsOnlyFromTrustedProxies) {
  const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
  struct Case {
    const char* name;
    const char* peer;
    std::vector<std::string> forwarded_for;
    std::vector<std::string> trusted;
    const char* client;
  };
  // Fields are the name, the connecting peer, the header values, the trusted proxies and the
  // expected client.
  const Case cases[] = {
      {"no proxy configured: the header is the client's own claim",
       "203.0.113.9",
       {"198.51.100.1"},
       {},
       "203.0.113.9"},
      {"an untrusted peer cannot pick its address", "203.0.113.9", {"198.51.100.1"}, proxies, "203.0.113.9"},
      {"the trusted proxy names the client", "10.0.0.1", {"198.51.100.1"}, proxies, "198.51.100.1"},
      {"entries the client wrote further left are ignored",
       "10.0.0.1",
       {"1.2.3.4, 198.51.100.1"},
       proxies,
       "198.51.100.1"},
      {"a chain of trusted proxies is walked",
       "10.0.0.1",
       {"198.51.100.1, 10.0.0.2"},
       proxies,
       "198.51.100.1"},
      {"several headers read as one list", "10.0.0.1", {"1.2.3.4", "198.51.100.1"}, proxies, "198.51.100.1"},
      {"a malformed entry stops the walk", "10.0.0.1", {"198.51.100.1, not-an-ip"}, proxies, "10.0.0.1"},
      {"the proxy itself without a header", "10.0.0.1", {}, proxies, "10.0.0.1"},
      {"IPv6 in canonical form", "10.0.0.1", {" 2001:DB8:0:0::1 "}, proxies, "2001:db8::1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(api::client_address(c.peer, c.forwarded_for, c.trusted), c.client) << c.name;
  }
}

// Runs the service with one trusted proxy, a loopback address that the tests can connect from, and
// a client limit low enough to reach in two failures.
class BehindProxyTest : public AccountsTest {
 protected:
  BehindProxyTest()
      : AccountsTest([](app::Options& options) {
          options.trusted_proxies = {"127.0.0.40"};
          options.throttling.login_client_failures_allowed = 2;
        }) {}
};

TEST_F(BehindProxyTest, TheClientLimitCountsTheAddressTheProxyNames) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  const httplib::Headers first = {{"X-Forwarded-For", "198.51.100.1"}};
  const httplib::Headers second = {{"X-Forwarded-For", "198.51.100.2"}};
  // Two different accounts, so that the failures add up for the client address and not for one
  // account.
  for (const char* guess : {"a@example.com", "b@example.com"}) {
    EXPECT_EQ(login_from(service_.port(), "127.0.0.40", guess, "x", first).status, 401);
  }
  // Refused although the password is right: the third attempt meets the client's limit before it
  // can succeed.
  EXPECT_EQ(login_from(service_.port(), "127.0.0.40", "ana@example.com", kPassword, first).status, 429);
  // Another client behind the same proxy, and an outside peer claiming the blocked address.
  EXPECT_EQ(login_from(service_.port(), "127.0.0.40", "ana@example.com", kPassword, second).status, 200);
  EXPECT_EQ(login_from(service_.port(), "127.0.0.41", "ana@example.com", kPassword, first).status, 200);
}

// --- renewal by two tabs at once ----------------------------------------------------------------

TEST_F(AccountsTest, ARotatedTokenGivesTheSameSuccessorWithinTheGraceWindow) {
  json first = signed_in("ana@example.com");
  Answer winner = refresh(first.at("refresh_token"));
  ASSERT_EQ(winner.status, 200);
  // One second short of the 30 after which the first token is refused below.
  clock_->advance(seconds(29));
  Answer late = refresh(first.at("refresh_token"));
  ASSERT_EQ(late.status, 200) << late.detail();
  EXPECT_EQ(late.body.at("refresh_token"), winner.body.at("refresh_token"));
  EXPECT_EQ(late.body.at("access_token"), winner.body.at("access_token"));
  // The late answer repeats the stored pair and issues no new one, so the access token has already
  // used 29 of its 900 seconds.
  EXPECT_EQ(late.body.at("expires_in"), 900 - 29);
  EXPECT_EQ(me(late.body.at("access_token")).status, 200);

  // The chain goes on as one: the successor renews, and the first token, now stale, ends it all.
  Answer next = refresh(winner.body.at("refresh_token"));
  ASSERT_EQ(next.status, 200);
  clock_->advance(seconds(1));
  // Now 30 seconds after its rotation, the first token counts as reused. The refusal also ends the
  // newest refresh token and its access token, as the next two checks show.
  EXPECT_EQ(refresh(first.at("refresh_token")).status, 401);
  EXPECT_EQ(refresh(next.body.at("refresh_token")).status, 401);
  EXPECT_EQ(me(next.body.at("access_token")).status, 401);
}

TEST_F(AccountsTest, TheSealedSuccessorIsNotReadableFromTheDatabase) {
  json first = signed_in("ana@example.com");
  Answer renewed = refresh(first.at("refresh_token"));
  ASSERT_EQ(renewed.status, 200);
  // Opens the database file directly, beside the running service, to see what is really stored.
  vmr::Result<db::Connection> connection = db::Connection::open(service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(connection);
  vmr::Result<db::Statement> sealed = connection.value().prepare(
      "SELECT successor_sealed FROM refresh_tokens WHERE successor_sealed IS NOT NULL");
  ASSERT_TRUE(sealed);
  // The outer check covers the statement; this one covers both the step and the presence of a row.
  ASSERT_TRUE(sealed.value().step().value());
  std::string stored = sealed.value().text(0);
  EXPECT_FALSE(stored.empty());
  for (const char* token : {"access_token", "refresh_token"}) {
    // Searches for the raw tokens inside the stored value, so a pair saved as plain text, even
    // within a longer string, would fail here.
    EXPECT_EQ(stored.find(renewed.body.at(token).get<std::string>()), std::string::npos) << token;
  }
  // Once the window has passed, the sealed pair is dropped at the next renewal.
  clock_->advance(seconds(31));
  ASSERT_EQ(refresh(renewed.body.at("refresh_token")).status, 200);
  // The second renewal seals a successor of its own, so one row remains; two would mean that the
  // first pair had been kept.
  EXPECT_EQ(rows("refresh_tokens WHERE successor_sealed IS NOT NULL"), 1);
}

// --- daily caps on e-mail codes -----------------------------------------------------------------

class CodeCapsTest : public AccountsTest {
 protected:
  // Each cap per client is one above the cap per address, so a test can fill an address first and
  // still have one use left to reach the client's cap with other addresses.
  CodeCapsTest()
      : AccountsTest([](app::Options& options) {
          options.require_registration_code = true;
          options.throttling.code_sends_per_address = 2;
          options.throttling.code_sends_per_client = 3;
          options.throttling.code_checks_per_address = 3;
          options.throttling.code_checks_per_client = 4;
        }) {}

  Answer send_code(const std::string& email) { return post("/api/auth/send-code", {{"email", email}}); }
};

TEST_F(CodeCapsTest, SendingIsCappedPerAddressAndPerClientAddressForADay) {
  ASSERT_EQ(send_code("ana@example.com").status, 200);
  // The clock moves between sends to the same address; these two minutes return in the Retry-After
  // value below.
  clock_->advance(seconds(60));
  ASSERT_EQ(send_code("ana@example.com").status, 200);
  clock_->advance(seconds(60));
  Answer capped = send_code("ana@example.com");
  EXPECT_EQ(capped.status, 429);
  EXPECT_EQ(capped.detail(), "今日验证码发送次数已达上限，请明天再试");
  // The day runs from the first send, 120 seconds ago, which leaves 86400 - 120 = 86280 seconds.
  EXPECT_EQ(capped.header("Retry-After"), std::to_string(24 * 3600 - 120));
  // The refused third request put no mail in the outbox.
  EXPECT_EQ(outbox("ana@example.com").size(), 2u);

  // The third send counted for the client. It passes because the refused request for the first
  // address did not use up a place.
  ASSERT_EQ(send_code("bo@example.com").status, 200);
  EXPECT_EQ(send_code("cy@example.com").status, 429) << "the client address has asked three times";
  // A full day after the latest counted send, so each earlier one has left the window.
  clock_->advance(hours(24));
  EXPECT_EQ(send_code("cy@example.com").status, 200);
}

TEST_F(CodeCapsTest, RegistrationTriesAndAlreadyRegisteredAnswersAreCapped) {
  ASSERT_EQ(send_code("ana@example.com").status, 200);
  // First counted check for the address and for the client; the successful send before it is not
  // counted as one.
  ASSERT_EQ(register_user("ana@example.com", kPassword, last_code("ana@example.com")).status, 201);
  // Asking about a registered address counts, and so does each registration tried.
  EXPECT_EQ(send_code("ana@example.com").status, 409);
  // Third counted check, after the refused send above. The address is now at its cap of 3, so the
  // same request gets 429 next.
  EXPECT_EQ(register_user("ana@example.com", kPassword, "123456").status, 409);
  Answer capped = register_user("ana@example.com", kPassword, "123456");
  EXPECT_EQ(capped.status, 429);
  EXPECT_EQ(capped.detail(), "今日尝试次数已达上限，请明天再试");
  // Sending a code to a registered address draws on the same cap as registration, so it is refused
  // as well.
  EXPECT_EQ(send_code("ana@example.com").status, 429);
  // The fourth try from this client address, for another address, reaches the client's own cap.
  EXPECT_EQ(register_user("bo@example.com", kPassword, "123456").detail(), "请先获取邮箱验证码");
  // The fifth try is over the client's cap, though this address has never been used.
  EXPECT_EQ(register_user("cy@example.com", kPassword, "123456").status, 429);
}

// --- code mail leaves through a queue -----------------------------------------------------------

// A loopback mail server that accepts connections and never says a word, until closed.
class SilentServer {
 public:
  // The server never calls accept: the kernel completes connections within the backlog, so a
  // client connects and then waits for a greeting that does not come.
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    // The port stays zero, which lets the system choose a free one; getsockname then reads it back
    // for port().
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 8);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(); }
  // Refuses whatever still waits, so that the client gives up at once.
  void close() {
    if (socket_ >= 0) ::close(socket_);
    // Marks the socket as closed, so the destructor does not close the descriptor again after an
    // explicit close().
    socket_ = -1;
  }
  // A copy would own the same descriptor and close it a second time.
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

TEST(AccountsMailQueue, SendingACodeAnswersAtOnceForKnownAndUnknownAddressesAlike) {
  // Declared before the service because the service's options need its port.
  SilentServer mail_server;
  RunningService service(ServiceSetup{false,
                                      true,
                                      {},
                                      [&](app::Options& options) {
                                        options.smtp = mail::SmtpSettings{
                                            "smtp://127.0.0.1:" + std::to_string(mail_server.port()),
                                            "noreply@example.com", std::nullopt, std::nullopt};
                                      },
                                      {}});
  httplib::Client client = service.client();
  json registration = {
      {"email", "ana@example.com"}, {"password", kPassword}, {"full_name", "Ana"}, {"code", ""}};
  ASSERT_EQ(client.Post("/api/auth/register", registration.dump(), "application/json")->status, 201);
  // The mail server never answers; the requests must not wait for it.
  client.set_read_timeout(std::chrono::seconds(5));
  std::vector<std::string> bodies;
  for (const char* email : {"ana@example.com", "nobody@example.com"}) {
    auto sent = client.Post("/api/auth/send-reset-code", json{{"email", email}}.dump(), "application/json");
    ASSERT_TRUE(sent) << email;
    EXPECT_EQ(sent->status, 200) << email;
    bodies.push_back(sent->body);
  }
  // Equal bodies, like equal status codes, keep the answer from telling whether an address is
  // registered.
  EXPECT_EQ(bodies[0], bodies[1]);
  // Closed before the service is destroyed. Left to the destructors, the server would go last,
  // with a delivery possibly still waiting on it.
  mail_server.close();
}

// --- refusals before any password hashing -------------------------------------------------------

class CodeFloodTest : public AccountsTest {
 protected:
  CodeFloodTest() : AccountsTest([](app::Options& options) { options.require_registration_code = true; }) {}
};

// Covers three refusals: a wrong registration code, an address that was never sent a code, and a
// wrong reset code. Each must be decided before the costly hash, which is checked through the
// hasher's count of work started.
TEST_F(CodeFloodTest, AFloodOfBadCodeRegistrationsAndResetsNeverHashes) {
  ASSERT_EQ(post("/api/auth/send-code", {{"email", "ana@example.com"}}).status, 200);
  ASSERT_EQ(register_user("ana@example.com", kPassword, last_code("ana@example.com")).status, 201);
  // Separates the two codes requested for the same address.
  clock_->advance(seconds(60));
  ASSERT_EQ(post("/api/auth/send-reset-code", {{"email", "ana@example.com"}}).status, 200);
  ASSERT_EQ(post("/api/auth/send-code", {{"email", "bo@example.com"}}).status, 200);
  auto wrong_for = [&](const std::string& email) {
    // Picks a code sure to differ from the real one, even if that happens to be "000000".
    return last_code(email) == "000000" ? "111111" : "000000";
  };

  // Read after the setup, so that the successful registration above does not count.
  std::uint64_t before = service_.service().passwords().work_started();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(register_user("bo@example.com", kPassword, wrong_for("bo@example.com")).status, 400);
    EXPECT_EQ(register_user("nobody@example.com", kPassword, "123456").status, 400);
    EXPECT_EQ(post("/api/auth/reset-password", {{"email", "ana@example.com"},
                                                {"code", wrong_for("ana@example.com")},
                                                {"new_password", "whatever1"}})
                  .status,
              400);
  }
  EXPECT_EQ(service_.service().passwords().work_started(), before);
  // Only the registration from the setup exists; the refused ones left no user behind.
  EXPECT_EQ(rows("users"), 1);
}

class BusyHasherTest : public AccountsTest {
 protected:
  // With no queue, a request that finds each hashing place taken is refused instead of waiting.
  BusyHasherTest() : AccountsTest([](app::Options& options) { options.password_queue = 0; }) {}
};

TEST_F(BusyHasherTest, AFullHashingQueueAnswers429AndFreesUpAfterwards) {
  // Registered while places are free, so that the login below has a real account and the right
  // password and can fail only because the hasher is busy.
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  {
    // Every place taken, as by a flood of requests hashing at this moment.
    security::PasswordHasher& passwords = service_.service().passwords();
    // Holds the places for the length of the block; destroying the vector gives them back.
    std::vector<security::PasswordHasher::Admission> held;
    // Takes exactly as many places as can hash at once. The dereference needs each admission to
    // succeed, so nothing else may be hashing here.
    for (int i = 0; i < security::PasswordHasher::kConcurrentHashes; ++i) held.push_back(*passwords.admit());
    std::uint64_t before = passwords.work_started();
    // Both requests run while the list is built, before the first pass of the loop, with the
    // places still held.
    for (Answer busy : {register_user("bo@example.com"), login("ana@example.com")}) {
      EXPECT_EQ(busy.status, 429);
      EXPECT_EQ(busy.detail(), "服务器繁忙，请稍后重试");
      EXPECT_FALSE(busy.header("Retry-After").empty());
    }
    // Refused requests must not have begun any hashing.
    EXPECT_EQ(passwords.work_started(), before);
  }
  // The same two requests succeed once the places are free, so a refusal leaves no lasting effect
  // on the account or the new address.
  EXPECT_EQ(login("ana@example.com").status, 200);
  EXPECT_EQ(register_user("bo@example.com").status, 201);
}

}  // namespace
}  // namespace vmr::service::testing
