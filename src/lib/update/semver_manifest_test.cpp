/*
 * Tests version order, strict version parsing and the choice of a manifest entry, using tables of
 * cases. The manifest cases are built as JSON values and dumped to text, so they pass through the
 * same parser as a served body. No network or key is needed.
 */
#include <gtest/gtest.h>

#include "core/base64.h"
#include "update/manifest.h"
#include "update/semver.h"

namespace vmr {
namespace {

TEST(SemVer, OrdersVersionsByTheRules) {
  struct Case {
    const char* offered;
    const char* running;
    int expected;  // sign of offered <=> running
  };
  // Several pairs would come out wrong under plain text comparison: 26.10.0 is above 26.2.11, and
  // beta.2 is below beta.11. The last pair shows that a higher major number outweighs being a
  // pre-release.
  const Case cases[] = {
      {"26.2.11", "26.2.11", 0},
      {"26.2.12", "26.2.11", 1},
      {"26.10.0", "26.2.11", 1},
      {"26.2.11-beta.1", "26.2.11", -1},
      {"26.2.11+build5", "26.2.11", 0},
      {"26.2.10", "26.2.11", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"27.0.0-rc.1", "26.99.99", 1},
  };
  for (const Case& c : cases) {
    const auto order = compare(SemVer::parse(c.offered).value(), SemVer::parse(c.running).value());
    // An ordering is not an integer, so it is mapped to -1, 0 or 1 to match the table.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.expected) << c.offered << " vs " << c.running;
  }
}

TEST(SemVer, RefusesTextThatIsNotAVersion) {
  for (const std::string text :
       {"", "garbage", "26.2", "26.2.11.1", "v26.2.11", "026.2.11", "26.2.11-", "26.2.11-beta..1",
        "26.2.11-01", "26.2.11+", "26.2.x", "-1.0.0", "99999999999999999999.0.0", "26.2.11-be/ta"})
    EXPECT_FALSE(SemVer::parse(text)) << text;
  // These 10008 characters are well formed apart from their length, so the limit of 256 is what
  // refuses them.
  EXPECT_FALSE(SemVer::parse("26.2.11-" + std::string(10000, 'a')));
  // This tests the result, not the bool inside it: a successful answer of false would not pass.
  EXPECT_FALSE(is_newer(std::string(10000, '9'), "26.2.11"));
}

TEST(Manifest, LooksUpThisBuildsEntry) {
  // It only has to be valid Base64, since `parse_manifest` does not look at the decoded lines.
  const std::string signature = base64_encode("untrusted comment: x\nsig\ntrusted comment: y\nglobal\n");
  // Fixed keys keep the outcome the same on every architecture, unlike `platform_keys`.
  const std::string_view keys[] = {"linux-x86_64-app", "linux-x86_64"};
  auto entry = [&](const char* url) { return nlohmann::json{{"url", url}, {"signature", signature}}; };
  struct Case {
    const char* name;
    nlohmann::json manifest;
    const char* url;  // nullptr: a check failure
  };
  const Case cases[] = {
      {"first key",
       {{"version", "26.3.0"},
        {"platforms", {{"linux-x86_64-app", entry("/a")}, {"linux-x86_64", entry("/b")}}}},
       "/a"},
      {"second key", {{"version", "26.3.0"}, {"platforms", {{"linux-x86_64", entry("/b")}}}}, "/b"},
      {"another platform only",
       {{"version", "26.3.0"}, {"platforms", {{"darwin-aarch64", entry("/c")}}}},
       nullptr},
      {"top level", {{"version", "26.3.0"}, {"url", "/t"}, {"signature", signature}}, "/t"},
      {"no signature", {{"version", "26.3.0"}, {"url", "/t"}}, nullptr},
      {"no version", {{"url", "/t"}, {"signature", signature}}, nullptr},
      {"signature not base64", {{"version", "26.3.0"}, {"url", "/t"}, {"signature", "%%%"}}, nullptr},
  };
  for (const Case& c : cases) {
    auto release = parse_manifest(c.manifest.dump(), keys);
    // An assertion, so that a failed case stops before `value()` is called on an error.
    ASSERT_EQ(release.ok(), c.url != nullptr) << c.name;
    if (c.url) {
      EXPECT_EQ(release.value().url, c.url) << c.name;
    }
  }
  EXPECT_FALSE(parse_manifest("{not json", keys));
}

}  // namespace
}  // namespace vmr
