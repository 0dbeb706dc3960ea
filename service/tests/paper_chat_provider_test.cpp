// Paper chat answered by a chat model, against the stand-in server on loopback: the model's markers
// are checked against the evidence it was given, its markup is kept as text, an answer outlives the
// client that asked, and a stop ends it as stopped with the allowance refunded.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "ai/engine.h"
#include "ai/page_text.h"
#include "chat_stand_in.h"
#include "db/query.h"
#include "paper_chat_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Checks what paper chat makes of a chat model's output, with a scripted local server in the
// model's place. The fixture scripts three models, starts the service against that server and
// uploads one paper. A test picks its model with use_model and asks through chat_; the first test
// asks before picking one and expects the "citer" script. Answers are read both from the event
// stream and from the stored conversation, because an answer goes on without its client. The
// allowance and the ledger then show whether it was charged or refunded.
const std::string kMarkup = "<script>alert(1)</script> [link](javascript:alert(1))";

class PaperChatProviderTest : public ::testing::Test {
 protected:
  PaperChatProviderTest() {
    // Passage 2 is cited before passage 1, number 7 fits no passage, and "[1, 2]" puts two numbers
    // in one bracket. The four suggestions below the dashes mix two list styles and exceed the
    // three that are kept.
    stand_in_.script("citer", {{"The catalyst degrades above four hundred kelvin [2], as measured [7]. ",
                                "See [1, 2]. " + kMarkup,
                                "\n---\n1. What limits the catalyst?\n- Why kelvin?\n- A?\n- B?\n"},
                               0ms});
    stand_in_.script("offtopic", {{"OUT_OF_SCOPE"}, 0ms});
    // Paced so that a test can leave or cancel while the answer is still pending. Its single
    // marker [1] is why one citation is expected later.
    stand_in_.script("slowpoke", {{"Part one [1]. ", "part two. ", "part three. ", "part four."}, 250ms});
  }

  // Declared before service_, whose options ask it for its address. Members are destroyed in
  // reverse order, so the service is gone before the server it calls.
  ChatStandIn stand_in_;
  RunningService service_{ServiceSetup{true,
                                       true,
                                       {},
                                       [this](app::Options& options) {
                                         ai::ProviderSettings& provider = options.ai.provider;
                                         provider.base_url = stand_in_.base_url();
                                         // These names must match the scripts in the constructor
                                         // and the names given to use_model.
                                         for (const char* model : {"citer", "offtopic", "slowpoke"}) {
                                           provider.models.push_back({model, false});
                                         }
                                       },
                                       nullptr}};
  LibraryClient reader_{service_, "reader@example.org"};
  std::string pdf_ = text_pdf(kChatPaper);
  std::int64_t paper_ =
      reader_.upload_pdf(reader_.system_group(), "folding.pdf", pdf_).at("id").get<std::int64_t>();
  PaperChatClient chat_{service_, reader_, paper_};

  // Writes the preference straight into the running service's database, so it counts from the next
  // question on. A failed ASSERT leaves just this helper or its lambda: the test is marked failed
  // but its body runs on.
  void use_model(const std::string& model) {
    auto database = db::Database::open(service_.data_dir() / app::kDatabaseFileName);
    ASSERT_TRUE(database);
    database.value()->with_connection([&](db::Connection& connection) {
      ASSERT_TRUE(db::run_sql(connection, "UPDATE users SET preferred_model = ?1 WHERE id = ?2", model,
                              reader_.user_id()));
    });
  }
  double remaining() { return reader_.get("/api/me/usage").body.at("remaining_percent").get<double>(); }
};

TEST_F(PaperChatProviderTest, TheModelsMarkersAreCheckedAndItsMarkupKeptAsText) {
  const std::string conversation = chat_.create();
  SendResult sent =
      chat_.send(conversation, question("What do the catalyst and the folding measurements show?"));
  ASSERT_EQ(sent.status, 200) << sent.body;
  json answer = final_message(sent.events);
  ASSERT_TRUE(answer.is_object()) << sent.body;
  EXPECT_EQ(answer.at("status"), "complete") << answer;
  const std::string content = answer.at("content");
  EXPECT_EQ(content.find("[7]"), std::string::npos) << content;  // only a few passages exist
  // Markers are renumbered by first appearance: passage 2 comes first and becomes [1], passage 1
  // becomes [2], so "[1, 2]" turns into "[2][1]".
  EXPECT_NE(content.find("kelvin [1]"), std::string::npos) << content;
  EXPECT_NE(content.find("See [2][1]."), std::string::npos) << content;
  EXPECT_NE(content.find(kMarkup), std::string::npos) << content;
  EXPECT_EQ(answer.at("citations").size(), 2u);
  ai::PageTexts pages = ai::extract_page_texts(service_.dir().write("folding.pdf", pdf_));
  expect_grounded(answer, pages.pages);
  EXPECT_EQ(answer.at("suggestions"), json::array({"What limits the catalyst?", "Why kelvin?", "A?"}));

  // The model saw the question and numbered passages of the paper, nothing else.
  json prompt = stand_in_.requests().back().body.at("messages");
  const std::string excerpts = prompt.at(1).at("content");
  EXPECT_NE(excerpts.find("[1] (page "), std::string::npos) << excerpts;
  EXPECT_NE(excerpts.find("[3] (page "), std::string::npos) << excerpts;
  EXPECT_NE(excerpts.find("Question: What do the catalyst"), std::string::npos);

  use_model("offtopic");
  SendResult refused = chat_.send(conversation, question("What is the capital of France?"));
  json refusal = final_message(refused.events);
  EXPECT_EQ(refusal.at("status"), "refused") << refused.body;
  EXPECT_TRUE(refusal.at("citations").empty());
}

TEST_F(PaperChatProviderTest, AnAnswerOutlivesTheClientThatAskedAndIsStored) {
  use_model("slowpoke");
  const std::string conversation = chat_.create();
  const std::string id = new_request_id();
  EXPECT_EQ(chat_.send_and_leave(conversation, question("What limits the catalyst?", id)), 200);
  // Message 0 is the question and message 1 its answer, which is stored as pending before it is
  // finished.
  json pending = chat_.detail(conversation).at("messages").at(1);
  EXPECT_EQ(pending.at("status"), "pending");
  // Not deleted while it is being answered.
  EXPECT_EQ(reader_.del(chat_.conversation_path(conversation)).status, 409);

  json answer = chat_.wait_answer(conversation, id);
  EXPECT_EQ(answer.at("status"), "complete") << answer;
  // The script's last piece; finding it shows that the model was read to the end after the client
  // had left.
  EXPECT_NE(answer.at("content").get<std::string>().find("part four."), std::string::npos) << answer;
  EXPECT_EQ(answer.at("citations").size(), 1u);
  EXPECT_LT(remaining(), 100.0);
  EXPECT_EQ(reader_.del(chat_.conversation_path(conversation)).status, 204);
}

TEST_F(PaperChatProviderTest, AStopEndsTheAnswerAsStoppedAndRefundsIt) {
  use_model("slowpoke");
  const std::string conversation = chat_.create();
  const std::string id = new_request_id();
  // send blocks until the stream ends, so it runs on its own thread. The request id is made
  // beforehand so that this thread can cancel by it.
  auto streaming = std::async(std::launch::async, [&] {
    return chat_.send(conversation, question("What limits the catalyst?", id));
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Cancelling waits until the model has been asked, so that the stop meets an answer under way.
  // The deadline keeps a service that never asks from hanging the test.
  while (stand_in_.request_count("slowpoke") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(chat_.cancel(conversation, id).status, 204);
  SendResult sent = streaming.get();
  ASSERT_EQ(sent.status, 200);
  json answer = final_message(sent.events);
  ASSERT_TRUE(answer.is_object()) << sent.body;
  EXPECT_EQ(answer.at("status"), "stopped");
  // Text that the model had already produced is not kept in a stopped answer.
  EXPECT_EQ(answer.at("content"), "");
  EXPECT_EQ(chat_.wait_answer(conversation, id).at("status"), "stopped");
  EXPECT_EQ(remaining(), 100.0);
  EXPECT_EQ(reader_.get("/api/membership/ledger").body.at("items").at(0).at("kind"), "refund");
  // The conversation takes the next question.
  use_model("citer");
  EXPECT_EQ(
      final_message(chat_.send(conversation, question("What limits the catalyst?")).events).at("status"),
      "complete");
}

}  // namespace
}  // namespace vmr::service::testing
