/*
 * Drives the chat about one paper over HTTP as one signed-in user, and checks the answers. A test
 * creates a conversation, builds a question with a fresh request id, and either reads the whole
 * event stream or drops the connection and polls the conversation until the stored answer is no
 * longer pending. The request id ties these steps together, since it finds the stored answer and
 * names what to cancel. Further helpers take the final message from the events and compare its
 * citations with the text of the pages.
 */
#include "paper_chat_client.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <thread>

namespace vmr::service::testing {

using nlohmann::json;

// The text is broken as in a typeset paper: the sentence about the catalyst runs over two entries,
// and "measure-" and "ments" are one word split by a hyphen.
const std::vector<std::vector<std::string>> kChatPaper = {
    {"Abstract", "", "Protein folding remains a central problem in structural biology.",
     "We propose a new method that predicts protein structures from their sequences."},
    {"2 Results", "", "The catalyst degrades quickly at temperatures above four hundred",
     "kelvin, which limits its use in industrial reactors."},
    {"3 Discussion", "", "Our measure-", "ments confirm the earlier theoretical estimates of folding rates.",
     "A limitation is the small number of samples."},
};

// Meant for replies whose body is a JSON object, such as refusals; value() throws on anything
// else. An object without "detail" gives null.
json SendResult::detail() const { return json::parse(body, nullptr, false).value("detail", json()); }

PaperChatClient::PaperChatClient(RunningService& service, const LibraryClient& user, std::int64_t paper_id)
    : service_(service), user_(user), paper_id_(paper_id) {}

std::string PaperChatClient::base() const {
  return "/api/papers/" + std::to_string(paper_id_) + "/chat/conversations";
}

std::string PaperChatClient::create(const std::string& title) const {
  LibraryAnswer created = user_.post(base(), {{"title", title}});
  EXPECT_EQ(created.status, 201) << created.body;
  return created.body.value("id", "");
}

json PaperChatClient::detail(const std::string& conversation) const {
  LibraryAnswer answer = user_.get(conversation_path(conversation));
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.body;
}

// Returns when the stream has ended, since Post collects the full body first. Status 0 means that
// no reply came. Only a 200 reply is split into events; otherwise the raw body is kept for
// detail().
SendResult PaperChatClient::send(const std::string& conversation, const json& body) const {
  httplib::Client client = service_.client();
  client.set_read_timeout(20, 0);
  httplib::Result result = client.Post(
      conversation_path(conversation) + "/messages",
      httplib::Headers{{"Authorization", "Bearer " + user_.token()}, {"Accept", "text/event-stream"}},
      body.dump(), "application/json");
  if (!result) return SendResult{0, "", {}};
  SendResult sent{result->status, result->body, {}};
  if (result->status == 200) sent.events = events_of(result->body);
  return sent;
}

// Acts like a reader who closes the page once the answer begins. Returns the HTTP status, or 0 if
// no headers arrived.
int PaperChatClient::send_and_leave(const std::string& conversation, const json& body) const {
  httplib::Client client = service_.client();
  int status = 0;
  httplib::Request request;
  request.method = "POST";
  request.path = conversation_path(conversation) + "/messages";
  request.headers = {{"Authorization", "Bearer " + user_.token()}, {"Content-Type", "application/json"}};
  request.body = body.dump();
  // Runs when the headers are in and before the body. The status has to be saved here, because the
  // aborted request ends as an error without a response.
  request.response_handler = [&](const httplib::Response& response) {
    status = response.status;
    return true;
  };
  // Returning false at the first piece of the body makes the client abort the transfer.
  request.content_receiver = [](const char*, std::size_t, std::uint64_t, std::uint64_t) { return false; };
  (void)client.send(request);
  return status;
}

LibraryAnswer PaperChatClient::cancel(const std::string& conversation, const std::string& request_id) const {
  return user_.post(conversation_path(conversation) + "/cancel", {{"request_id", request_id}});
}

// Polls every 50 ms until the answer has left "pending". After the limit it records a failure and
// returns the last state seen, which is null if no answer was ever stored.
json PaperChatClient::wait_answer(const std::string& conversation, const std::string& request_id,
                                  std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  json answer;
  while (std::chrono::steady_clock::now() < deadline) {
    const json messages = detail(conversation).at("messages");
    for (const json& message : messages) {
      // The question is stored under the same request id, so the role has to be checked as well.
      if (message.at("request_id") == request_id && message.at("role") == "assistant") answer = message;
    }
    if (answer.is_object() && answer.at("status") != "pending") return answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the answer stayed pending: " << detail(conversation);
  return answer;
}

// Builds 32 random hex digits with hyphens before digits 8, 12, 16 and 20 (counted from 0), which
// gives the UUID layout 8-4-4-4-12. The generator is seeded once and kept between calls.
std::string new_request_id() {
  static std::mt19937_64 random{std::random_device{}()};
  const char* digits = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += digits[random() % 16];
  }
  return id;
}

json question(const std::string& text, const std::string& request_id) {
  return json{{"message", text}, {"request_id", request_id}, {"selection", nullptr}, {"language", "zh"}};
}

// Null means that the stream ended without a "done" event.
json final_message(const std::vector<Event>& events) {
  for (const Event& event : events) {
    if (event.type == "done") return event.data.at("message");
  }
  return nullptr;
}

// Checks that the markers in the text and the citation list agree, and that quotes stand on the
// page they name. A failed ASSERT leaves only this function, not the calling test.
void expect_grounded(const json& message, const std::vector<std::string>& pages) {
  const std::string content = message.at("content");
  std::set<std::string> used;
  static const std::regex kMarker(R"(\[(\d{1,4})\])");
  for (std::sregex_iterator it(content.begin(), content.end(), kMarker), end; it != end; ++it) {
    used.insert((*it)[1].str());
  }
  std::set<std::string> cited;
  for (const json& citation : message.at("citations")) {
    const std::string id = citation.at("id");
    cited.insert(id);
    const int page = citation.at("page");
    ASSERT_GE(page, 1);
    ASSERT_LE(page, static_cast<int>(pages.size()));
    const std::string quote = citation.at("quote");
    EXPECT_FALSE(quote.empty());
    // Page numbers start at 1, so page 1 is pages[0]. The range checks above have to come first,
    // or this index could run outside the list.
    EXPECT_NE(pages[static_cast<std::size_t>(page) - 1].find(quote), std::string::npos)
        << "quote [" << id << "] is not on page " << page << ": " << quote;
  }
  // Equality works both ways: a marker without a citation fails, and so does a citation the text
  // never uses. Repeats count once, so "[1] [2] [1]" needs just citations 1 and 2.
  EXPECT_EQ(used, cited) << content;
}

}  // namespace vmr::service::testing
