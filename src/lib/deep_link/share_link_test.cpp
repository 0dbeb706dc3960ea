/*
 * Runs the link check over the case table shared with the interface, then tests the character
 * check and the filter that picks the application's URLs out of command-line arguments.
 */
#include "deep_link/share_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "deep_link/deep_links.h"

namespace vmr {
namespace {

// The table the interface's parser is held to as well.
nlohmann::json shared_cases() {
  std::ifstream file(VMR_SHARE_LINK_CASES);
  return nlohmann::json::parse(file).at("cases");
}

TEST(ShareDeepLink, AgreesWithTheInterfaceOnEveryLinkOfTheSharedTable) {
  const nlohmann::json cases = shared_cases();
  // An emptied table would let the loop pass with nothing tested.
  ASSERT_GT(cases.size(), 20u);
  for (const nlohmann::json& c : cases) {
    // A null `route` marks a link the interface refuses.
    EXPECT_EQ(is_valid_share_deep_link(c.at("url").get<std::string>()), !c.at("route").is_null())
        << c.at("name").get<std::string>();
  }
}

TEST(ShareDeepLink, Base64UrlCountsBytesWithinItsBounds) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The explicit length 3 keeps the NUL inside the last text, which would otherwise end at "a".
  const Case cases[] = {{"abc", true},  {"ab", false},  {"abcd", false}, {"a_-", true},
                        {"a=c", false}, {"a c", false}, {"é", false},    {std::string("a\0c", 3), false}};
  for (const Case& c : cases) EXPECT_EQ(is_base64url(c.text, 3, 3), c.valid) << c.text;
}

TEST(ShareDeepLink, OnlyArgumentsOfTheApplicationsSchemeAreTakenAsUrls) {
  // The fourth argument has the right scheme but 10 + 2048 bytes, over the limit.
  std::vector<std::string> arguments = {"--automation", "VELLUMORA://share/x", "https://example.com",
                                        "vellumora:" + std::string(kMaxAppUrlLength, 'a'), "vellumora://b"};
  EXPECT_EQ(app_urls(arguments), (std::vector<std::string>{"VELLUMORA://share/x", "vellumora://b"}));
  std::vector<std::string> flood(100, "vellumora://share/x");
  EXPECT_EQ(app_urls(flood).size(), kMaxOpenedUrls);
}

}  // namespace
}  // namespace vmr
