// Entry templates derived by a configured chat model (a loopback stand-in here): a template with known
// placeholders and type codes is taken as the model wrote it; anything else, or a model that fails,
// falls back to matching the example's parts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "chat_stand_in.h"
#include "cite/template_answer.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

const std::string kExample = "[1] 作者甲, 作者乙. 论文标题[J]. 期刊名称, 2026, 12(3): 1-10.";
const std::string kMatched = "{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}, {卷}({期}): {页码}.";

TEST(TemplateAnswer, OnlyKnownPlaceholdersAndTypeCodesPass) {
  struct Case {
    std::string answer;
    std::optional<std::string> taken;
  } cases[] = {
      {"{作者}. {标题}[{类型}]. {期刊}, {年份}.", "{作者}. {标题}[{类型}]. {期刊}, {年份}."},
      {"```\n模板：{序号} {作者}. {标题}[J]. {URL}\n```", "{序号} {作者}. {标题}[J]. {URL}"},
      {"`{作者} ({年份}). {标题}. {期刊}, {卷}({期}), {页码}. https://doi.org/{DOI}`",
       "{作者} ({年份}). {标题}. {期刊}, {卷}({期}), {页码}. https://doi.org/{DOI}"},
      {"{作者}. {标题}[EB/OL]. {URL}", "{作者}. {标题}[EB/OL]. {URL}"},
      {"{Author}. {标题}.", std::nullopt},           // a placeholder the pane cannot fill
      {"{作者}. {标题}[X]. {期刊}.", std::nullopt},  // an unknown type code
      {"{作者. {标题}.", std::nullopt},              // unbalanced braces
      {"{作者}} {标题}.", std::nullopt},
      {"作者. 标题. 期刊.", std::nullopt},  // nothing to fill
      {"\n\n", std::nullopt},
      {std::string(700, 'a') + "{作者}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cite::checked_template(c.answer), c.taken) << c.answer;
}

TEST(TemplateAnswer, PromptCarriesTheExampleAndTheMatchingRecord) {
  library::Paper paper;
  paper.title = "Deep nets";
  paper.authors = {"Smith J", "Doe A"};
  paper.year = 2015;
  std::vector<ai::ChatMessage> prompt = cite::template_prompt("  Smith J. Deep nets. 2015.\n", paper);
  ASSERT_EQ(prompt.size(), 2U);
  EXPECT_NE(prompt[0].content.find("{页码}"), std::string::npos);
  EXPECT_NE(prompt[1].content.find("Smith J. Deep nets. 2015."), std::string::npos);
  EXPECT_NE(prompt[1].content.find("作者：Smith J; Doe A"), std::string::npos);
  EXPECT_NE(prompt[1].content.find("年份：2015"), std::string::npos);
}

class ModelTemplateTest : public ::testing::Test {
 protected:
  ChatStandIn stand_in_;
  RunningService service_{ServiceSetup{true,
                                       true,
                                       {},
                                       [this](app::Options& options) {
                                         options.ai.provider.base_url = stand_in_.base_url();
                                         options.ai.provider.models.push_back({"scripted", false});
                                         options.ai.provider.max_attempts = 1;
                                       },
                                       nullptr}};
  LibraryClient ana_{service_, "ana@example.com"};

  LibraryAnswer derive(const std::string& example) {
    return ana_.post("/api/cite/format-template", {{"description", example}});
  }
};

TEST_F(ModelTemplateTest, ModelAnswerIsTakenWhenValidElseTheMatchingPathAnswers) {
  struct Case {
    std::string model_answer;
    std::string template_text;
  } cases[] = {
      {"{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}.", "{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}."},
      {"{Authors}. {Title}.", kMatched},
      {"{作者}. {标题}[Q]. {期刊}.", kMatched},
      {"", kMatched},  // the model's server fails
  };
  for (const Case& c : cases) {
    stand_in_.script(c.model_answer);
    LibraryAnswer answer = derive(kExample);
    ASSERT_EQ(answer.status, 200) << c.model_answer << " " << answer.detail();
    EXPECT_EQ(answer.body.at("template"), c.template_text) << c.model_answer;
  }
  // The model was asked with the example itself.
  const json asked = stand_in_.requests().back().body;
  EXPECT_NE(asked.at("messages").at(1).at("content").get<std::string>().find(kExample), std::string::npos);

  // Refusals come before any model is asked.
  std::size_t asked_before = stand_in_.request_count("scripted");
  EXPECT_EQ(derive("   ").status, 400);
  EXPECT_NE(derive(std::string(5 * 1024 * 1024, 'x')).status, 200);
  EXPECT_EQ(stand_in_.request_count("scripted"), asked_before);
}

}  // namespace
}  // namespace vmr::service::testing
