/*
 * Checks the HTTP scope with two tables: one pairs an origin with a URL and the expected verdict,
 * the other lists which origins create accepts at all. Nothing is sent over the network.
 */
#include "scope/http_scope.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vmr {
namespace {

struct ScopeCase {
  const char* origin;
  const char* url;
  bool allowed;
};

TEST(HttpScope, AdmitsTheServiceOriginOnly) {
  // Most refused rows differ from the origin in a single part, so a failure points at the
  // comparison that broke. The last row begins with the permitted host name and would pass a mere
  // prefix comparison.
  const std::vector<ScopeCase> cases{
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000/api/me?x=1#f", true},
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000", true},
      {"http://127.0.0.1:8000", "http://127.0.0.1:8001/api/me", false},
      {"http://127.0.0.1:8000", "https://127.0.0.1:8000/api/me", false},
      {"http://127.0.0.1:8000", "http://localhost:8000/api/me", false},
      {"http://127.0.0.1:8000", "http://user:pw@127.0.0.1:8000/api/me", false},
      {"http://127.0.0.1:8000", "file:///etc/passwd", false},
      {"http://127.0.0.1:8000", "not a url", false},
      {"https://api.vellumora.test", "https://api.vellumora.test/api/papers", true},
      {"https://api.vellumora.test", "https://API.Vellumora.test:443/api/papers", true},
      {"https://api.vellumora.test", "http://api.vellumora.test/api/papers", false},
      {"https://api.vellumora.test", "https://api.vellumora.test:8443/api/papers", false},
      {"https://api.vellumora.test", "https://api.vellumora.test.evil.test/api", false},
  };
  for (const ScopeCase& c : cases) {
    auto scope = HttpScope::create(c.origin);
    ASSERT_TRUE(scope.ok());
    // The string_view picks the overload that parses, so "not a url" is expected to fail as a
    // parse error instead of a mismatch.
    EXPECT_EQ(scope.value().check(std::string_view(c.url)).ok(), c.allowed) << c.origin << " " << c.url;
  }
}

TEST(HttpScope, TakesHttpsOrAPlainHttpOriginOnThisMachineOnly) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"https://api.vellumora.test", true},
      {"http://127.0.0.1:8000", true},
      {"http://127.1.2.3:8000", true},
      {"http://localhost:5173", true},
      {"http://LOCALHOST", true},
      {"http://[::1]:8000", true},
      {"http://api.vellumora.test", false},
      {"http://10.0.0.5:8000", false},
      {"http://127.0.0.1.evil.test", false},
      {"http://128.0.0.1", false},
      {"http://localhost.evil.test", false},
      {"ftp://example.test", false},
      {"", false},
  };
  for (const auto& [origin, accepted] : cases) EXPECT_EQ(HttpScope::create(origin).ok(), accepted) << origin;
}

}  // namespace
}  // namespace vmr
