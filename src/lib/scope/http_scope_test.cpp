#include "scope/http_scope.h"

#include <gtest/gtest.h>

namespace vmr {
namespace {

struct ScopeCase {
  const char* origin;
  const char* url;
  bool allowed;
};

TEST(HttpScope, AdmitsTheServiceOriginOnly) {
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
    EXPECT_EQ(scope.value().check(std::string_view(c.url)).ok(), c.allowed) << c.origin << " " << c.url;
  }
}

TEST(HttpScope, RefusesAnOriginThatIsNotHttp) {
  EXPECT_FALSE(HttpScope::create("ftp://example.test").ok());
  EXPECT_FALSE(HttpScope::create("").ok());
}

}  // namespace
}  // namespace vmr
