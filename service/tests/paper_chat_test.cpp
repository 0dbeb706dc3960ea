// Paper chat with the built-in engine on the running service: answers quoted from the paper with
// citations that lead to real text of their page, questions outside the paper refused, conversations
// kept per user and paper, every bad request refused with nothing stored, and the plan's limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/page_text.h"
#include "db/query.h"
#include "paper_chat_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// Runs paper chat over HTTP on the built-in engine, with no chat model configured. Each test gets
// its own service, one paper uploaded by reader_ and a second user, other_, who has no right to
// it. Questions go through chat_; the tests then compare the streamed answer, the stored
// conversation and the remaining allowance, so a refusal must leave no trace in the last two. Time
// comes from clock_, which a test moves by hand, and sql changes the database underneath the
// service where a plan has to differ.
class PaperChatTest : public ::testing::Test {
 protected:
  // Shared with the service and therefore declared before it. Tests that depend on order advance
  // it between steps instead of sleeping.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  RunningService service_{ServiceSetup{true, true, {}, nullptr, clock_}};
  LibraryClient reader_{service_, "reader@example.org"};
  LibraryClient other_{service_, "other@example.org"};
  std::string pdf_ = text_pdf(kChatPaper);
  std::int64_t paper_ =
      reader_.upload_pdf(reader_.system_group(), "folding.pdf", pdf_).at("id").get<std::int64_t>();
  PaperChatClient chat_{service_, reader_, paper_};

  // Extracts the texts from the same bytes that were uploaded, so quotes are compared with the
  // paper and not with anything the service reports. Index 0 is page 1.
  std::vector<std::string> page_texts() {
    ai::PageTexts texts = ai::extract_page_texts(service_.dir().write("folding.pdf", pdf_));
    return texts.pages;
  }
  double remaining() { return reader_.get("/api/me/usage").body.at("remaining_percent").get<double>(); }
  // Opens the service's database file a second time and runs the statement as it stands, without
  // parameters. A failed ASSERT returns from this helper or its lambda, not from the calling test.
  void sql(const std::string& statement) {
    auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
    ASSERT_TRUE(database);
    database.value()->with_connection(
        [&](db::Connection& connection) { ASSERT_TRUE(db::run_sql(connection, statement)); });
  }
};

TEST_F(PaperChatTest, AnswersQuoteThePaperAndCiteRealTextOfThePage) {
  const std::vector<std::string> pages = page_texts();
  ASSERT_EQ(pages.size(), 3u);
  // The blanks around the title are there to be trimmed, as the listing shows.
  const std::string conversation = chat_.create("  Why does the catalyst fail?  ");
  EXPECT_EQ(reader_.get(chat_.base()).body.at(0).at("title"), "Why does the catalyst fail?");

  // `says` need only occur somewhere in the answer. A first_page of 0 leaves the page unchecked,
  // which also suits the question about the whole paper: it must have citations, but they may come
  // from any page.
  struct Case {
    const char* question;
    const char* language;
    const char* status;
    int first_page;  // of the first citation; 0 for none
    const char* says;
  };
  const Case cases[] = {
      {"Why does the catalyst degrade in industrial reactors?", "zh", "complete", 2, "内置抽取式引擎"},
      {"What do the measurements confirm about folding rates?", "en", "complete", 3, "built-in engine"},
      // A question about the paper as a whole, in Chinese, about an English paper.
      {"这篇论文最重要的科学发现是什么？请结合原文证据解释。", "zh", "complete", 0, "内置抽取式引擎"},
      {"How do I bake sourdough bread at home?", "zh", "refused", 0, "超出了本文讨论的范围"},
  };
  // The cases share one conversation and their order matters: the checks after the loop take
  // messages 0 and 1 to be the exchange of cases[0].
  for (const Case& c : cases) {
    json body = question(c.question);
    // The answer follows this field and not the language of the question: the first case asks in
    // English with "zh" and expects Chinese text.
    body["language"] = c.language;
    SendResult sent = chat_.send(conversation, body);
    ASSERT_EQ(sent.status, 200) << c.question << ": " << sent.body;
    ASSERT_FALSE(sent.events.empty());
    EXPECT_EQ(sent.events.front().type, "status");
    EXPECT_EQ(sent.events.back().type, "done") << sent.body;
    json answer = final_message(sent.events);
    ASSERT_TRUE(answer.is_object()) << sent.body;
    EXPECT_EQ(answer.at("status"), c.status) << c.question << ": " << answer;
    EXPECT_EQ(answer.at("role"), "assistant");
    EXPECT_EQ(answer.at("request_id"), body.at("request_id"));
    EXPECT_NE(answer.at("content").get<std::string>().find(c.says), std::string::npos) << answer;
    EXPECT_LE(answer.at("suggestions").size(), 3u);
    expect_grounded(answer, pages);
    const bool complete = std::string(c.status) == "complete";
    // Holds in both directions: a complete answer has at least one citation, a refused one has
    // none.
    EXPECT_EQ(answer.at("citations").empty(), !complete) << c.question;
    if (c.first_page > 0) {
      EXPECT_EQ(answer.at("citations").at(0).at("page"), c.first_page) << answer;
    }
  }
  // The section a quote stands in is named.
  json first = chat_.detail(conversation).at("messages").at(1);
  EXPECT_EQ(first.at("citations").at(0).at("section"), "2 Results") << first;

  json detail = chat_.detail(conversation);
  // Four cases with a question and an answer each; the refused question is stored like the others.
  ASSERT_EQ(detail.at("messages").size(), 8u);
  EXPECT_EQ(detail.at("messages").at(0).at("role"), "user");
  EXPECT_EQ(detail.at("messages").at(0).at("status"), "complete");
  EXPECT_EQ(detail.at("messages").at(0).at("content"), cases[0].question);
  EXPECT_LT(remaining(), 100.0);  // metered as every AI task
  EXPECT_EQ(reader_.get("/api/membership/ledger").body.at("items").at(0).at("kind"), "settle");
}

TEST_F(PaperChatTest, AnAttachedPassageLeadsTheEvidenceAndIsKeptWithTheQuestion) {
  const std::string conversation = chat_.create();
  // The question asks to explain "this passage" and names no topic of the paper, so the evidence
  // has to be found through the selection.
  json body = question("请解释这段原文的科学含义，并说明它与本文研究的关系。");
  // In this nested list the string-led pairs become a JSON object, while {3} becomes an array of
  // one page.
  body["selection"] = {
      {"text", "Our measurements confirm the earlier theoretical estimates of folding rates."},
      {"page", 3},
      {"pages", {3}}};
  SendResult sent = chat_.send(conversation, body);
  ASSERT_EQ(sent.status, 200) << sent.body;
  json answer = final_message(sent.events);
  EXPECT_EQ(answer.at("status"), "complete") << answer;
  EXPECT_EQ(answer.at("citations").at(0).at("page"), 3) << answer;
  expect_grounded(answer, page_texts());
  json asked = chat_.detail(conversation).at("messages").at(0);
  EXPECT_EQ(asked.at("selection").at("page"), 3);
  EXPECT_EQ(asked.at("selection").at("pages"), json::array({3}));
}

TEST_F(PaperChatTest, ConversationsAreListedNewestFirstAndOwnedByTheirUser) {
  // On the manual clock `older` is created at 0 s, `newer` at 5 s, and the answer in `older` comes
  // at 10 s. By creation `newer` would lead the list; by last change `older` does.
  const std::string older = chat_.create("older");
  clock_->advance(std::chrono::seconds(5));
  const std::string newer = chat_.create("newer");
  clock_->advance(std::chrono::seconds(5));
  ASSERT_EQ(chat_.send(older, question("What limits the catalyst?")).status, 200);
  json list = reader_.get(chat_.base()).body;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].at("id"), older);  // touched by its answer
  EXPECT_EQ(list[1].at("id"), newer);

  // Another user finds neither the paper's conversations nor any way into them.
  PaperChatClient intruder(service_, other_, paper_);
  // The other user is answered 404 throughout, the same as for something that does not exist, so
  // the answer does not reveal the conversation.
  const std::string path = chat_.conversation_path(older);
  EXPECT_EQ(other_.get(chat_.base()).status, 404);
  EXPECT_EQ(other_.post(chat_.base(), {{"title", "x"}}).status, 404);
  EXPECT_EQ(other_.get(path).status, 404);
  EXPECT_EQ(other_.del(path).status, 404);
  EXPECT_EQ(intruder.send(older, question("What limits the catalyst?")).status, 404);
  // A request id that really exists, so the 404 for cancelling cannot come from an unknown id.
  const std::string asked = chat_.detail(older).at("messages").at(0).at("request_id");
  EXPECT_EQ(intruder.cancel(older, asked).status, 404);
  // Nor through a paper of their own.
  std::int64_t own = other_.upload_pdf(other_.system_group(), "own.pdf", pdf_).at("id").get<std::int64_t>();
  // Here the paper in the path does belong to the user and only the conversation is foreign, so
  // checking the owner of the paper alone would let these requests through.
  PaperChatClient own_paper(service_, other_, own);
  EXPECT_EQ(other_.get(own_paper.conversation_path(older)).status, 404);
  EXPECT_EQ(own_paper.send(older, question("What limits the catalyst?")).status, 404);
  EXPECT_EQ(own_paper.cancel(older, asked).status, 404);
  EXPECT_EQ(chat_.detail(older).at("messages").size(), 2u);

  EXPECT_EQ(reader_.del(chat_.conversation_path(newer)).status, 204);
  EXPECT_EQ(reader_.get(chat_.conversation_path(newer)).status, 404);
  EXPECT_EQ(reader_.get(chat_.base()).body.size(), 1u);
  // Compares the whole object, so a key added to the config fails here too. The 2000 is the limit
  // whose edges the test of bad requests tries.
  EXPECT_EQ(reader_.get("/api/paper-chat/config").body,
            (json{{"enabled", true}, {"available", true}, {"max_question_chars", 2000}, {"reason", ""}}));
}

TEST_F(PaperChatTest, BadRequestsAreRefusedAndStoreNothing) {
  const std::string conversation = chat_.create();
  const std::string used = new_request_id();
  ASSERT_EQ(chat_.send(conversation, question("What limits the catalyst?", used)).status, 200);
  // Taken after the one accepted question, so that any charge for a refused one shows as a
  // difference.
  const double before = remaining();

  // The question itself is valid and gets a fresh request id on each call, which leaves the
  // selection as the sole reason to refuse.
  auto with_selection = [](json selection) {
    json body = question("Explain this passage.");
    body["selection"] = std::move(selection);
    return body;
  };
  struct Case {
    const char* name;
    json body;
    int status;
    const char* detail;  // "" when the status says enough
  };
  // The sizes lie just past their limits: 2001 characters against 2000, 5 pages against 4, 12,001
  // characters against 12,000. The detail texts are compared in full, so rewording a message in
  // the service means changing it here.
  const Case cases[] = {
      // Refused from its header: the service answers 413 and may close before the client sent it all.
      {"a 10 MB question", question(std::string(10 << 20, 'a')), 413, ""},
      {"a blank question", question(" \n\t "), 400, "请输入问题"},
      {"one character too many", question(std::string(2001, 'q')), 400, "问题过长：最多 2000 个字符"},
      {"a request id that is no UUID", question("What limits the catalyst?", "1; DROP TABLE x"), 400,
       "请求编号无效"},
      {"a used request id", question("What limits the catalyst?", used), 409, "该提问已提交"},
      {"a passage on 5 pages",
       with_selection({{"text", "Our measurements"}, {"page", 1}, {"pages", {1, 2, 3, 4, 5}}}), 400,
       "请缩小原文选区：最多选择 4 页、12,000 个字符。"},
      {"a passage of 12 001 characters",
       with_selection({{"text", std::string(12'001, 'x')}, {"page", 1}, {"pages", {1}}}), 400,
       "请缩小原文选区：最多选择 4 页、12,000 个字符。"},
      {"a passage without a page", with_selection({{"text", "Our measurements"}, {"pages", {1}}}), 400,
       "原文选区无效"},
  };
  for (const Case& c : cases) {
    SendResult sent = chat_.send(conversation, c.body);
    // Status 0 means that no answer could be read, which is accepted for the oversized body alone.
    if (c.status == 413 && sent.status == 0) continue;
    EXPECT_EQ(sent.status, c.status) << c.name << ": " << sent.body.substr(0, 200);
    if (*c.detail != '\0') {
      EXPECT_EQ(sent.detail(), c.detail) << c.name;
    }
  }
  // These are the question and answer sent under `used`; none of the refused requests added a
  // message.
  EXPECT_EQ(chat_.detail(conversation).at("messages").size(), 2u);
  EXPECT_EQ(remaining(), before);

  // Exactly the longest question is taken.
  EXPECT_EQ(chat_.send(conversation, question(std::string(2000, 'q'))).status, 200);
  // Cancelling tells three cases apart: a malformed id gives 400, a well-formed but unknown one
  // 404, and an answer that has already ended 204 without being changed.
  EXPECT_EQ(chat_.cancel(conversation, "not-a-uuid").status, 400);
  EXPECT_EQ(chat_.cancel(conversation, new_request_id()).status, 404);
  EXPECT_EQ(chat_.cancel(conversation, used).status, 204);  // ended already: left as it was
  EXPECT_EQ(chat_.detail(conversation).at("messages").at(1).at("status"), "complete");
  EXPECT_EQ(chat_.send("99999", question("What limits the catalyst?")).status, 404);
}

TEST_F(PaperChatTest, ThePlanLimitsQuestionsPerPaper) {
  // Set before the first question, so that two questions reach the limit and the third goes over
  // it.
  sql("UPDATE membership_plans SET paper_chat_limit = 2 WHERE code = 'free'");
  const std::string first = chat_.create();
  ASSERT_EQ(chat_.send(first, question("What limits the catalyst?")).status, 200);
  // Deleting a conversation gives no question back.
  EXPECT_EQ(reader_.del(chat_.conversation_path(first)).status, 204);
  // The deleted conversation used question one and this one uses question two, so the next is
  // refused although only one exchange is still stored.
  const std::string second = chat_.create();
  ASSERT_EQ(chat_.send(second, question("What limits the catalyst?")).status, 200);
  SendResult refused = chat_.send(second, question("What limits the catalyst?"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.detail(), "当前方案每篇论文最多提问 2 次，升级方案后可继续提问");
  // One exchange: the refused question was not added to the conversation.
  EXPECT_EQ(chat_.detail(second).at("messages").size(), 2u);
}

}  // namespace
}  // namespace vmr::service::testing
