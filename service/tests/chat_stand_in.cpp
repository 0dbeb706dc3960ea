/*
 * Answers chat-completion requests on a loopback port, choosing the behaviour from the model name
 * in the request. The constructor binds the port and starts the accepting thread, and each request
 * then runs through answer(). That method records the request and copies any script under the
 * mutex, then sends an error, a complete translation or a stream of pieces. Tests read the
 * recorded requests and the time a client left through the same mutex. The stop flag is atomic, so
 * long streams can check it without locking.
 */
#include "chat_stand_in.h"

#include <algorithm>

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One server-sent event; the blank line ends it. Dumping as JSON escapes line breaks in the text,
// so they cannot end the event early.
std::string chunk(const std::string& text) {
  json piece = {
      {"id", "chatcmpl-1"},
      {"object", "chat.completion.chunk"},
      {"choices", json::array({{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}})}};
  return "data: " + piece.dump() + "\n\n";
}

const std::vector<std::string> kPieces = {"Alpha ", "beta ", "gamma."};

// `text` in two pieces, cut at a character boundary near the middle.
std::vector<std::string> halves(const std::string& text) {
  // Steps back over UTF-8 continuation bytes. "a译" has four bytes, so the cut moves from 2 to 1
  // and gives "a" and "译". Empty text gives two empty pieces.
  std::size_t middle = text.size() / 2;
  while (middle > 0 && (static_cast<unsigned char>(text[middle]) & 0xC0) == 0x80) --middle;
  return {text.substr(0, middle), text.substr(middle)};
}

// The stand-in translation of `text`, or of its first half of words when `half`.
std::string pseudo_translation(const std::string& text, bool half) {
  std::vector<std::string> words;
  std::string word;
  // The added space flushes the last word, which would otherwise be lost.
  for (char c : text + " ") {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // Halving rounds down: five words give two, and a single word gives none.
  const std::size_t count = half ? words.size() / 2 : words.size();
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const bool keep = words[i].find_first_of("0123456789$") != std::string::npos;
    // "see Fig 3 now" becomes "译译 3 译": the number keeps spaces around it so it stays a separate
    // word.
    out += keep ? " " + words[i] + " " : "译";
  }
  return out;
}

// These models answer from the last user message, so a script set for one of them has no effect.
bool is_translator(const std::string& model) {
  return model == "translator" || model == "slow-translator" || model == "half-translator" ||
         model == "flaky-translator" || model == "empty";
}

std::string last_user_message(const json& body) {
  std::string text;
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array()) return text;
  for (const json& message : body["messages"]) {
    if (message.value("role", "") == "user") text = message.value("content", "");
  }
  return text;
}

}  // namespace

ChatStandIn::ChatStandIn() {
  server_.Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response);
  });
  // The system picks a free port before the constructor returns, so base_url() is usable at once.
  port_ = server_.bind_to_any_port("127.0.0.1");
  // Bound and listening already: connections wait for the accepting thread.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

ChatStandIn::~ChatStandIn() {
  // Set before stopping the server: streams that run until told to stop check this flag, and the
  // join would otherwise wait on them.
  stopping_ = true;
  server_.stop();
  thread_.join();
}

void ChatStandIn::script(const std::string& model, Script script) {
  std::lock_guard lock(mutex_);
  scripts_[model] = std::move(script);
}

// Returns a copy, since a handler thread may add a request while the test is still reading.
std::vector<ChatStandIn::Seen> ChatStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void ChatStandIn::script(const std::string& answer) { script("scripted", Script{halves(answer), {}}); }

std::size_t ChatStandIn::request_count(const std::string& model) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Seen& seen : seen_) count += seen.body.value("model", "") == model ? 1 : 0;
  return count;
}

std::optional<std::chrono::steady_clock::time_point> ChatStandIn::client_left() const {
  std::lock_guard lock(mutex_);
  return client_left_;
}

void ChatStandIn::answer(const httplib::Request& request, httplib::Response& response) {
  // Parsing without exceptions turns bad JSON into a non-object, which is then treated as having
  // no model name.
  json body = json::parse(request.body, nullptr, false);
  const std::string model = body.is_object() ? body.value("model", "") : "";
  std::size_t count = 0;
  std::vector<std::string> pieces = kPieces;
  std::chrono::milliseconds pause{0};
  {
    std::lock_guard lock(mutex_);
    // Recorded before counting, so the count includes this request and is 1 on a model's first
    // call.
    seen_.push_back({request.get_header_value("Authorization"), body});
    for (const Seen& seen : seen_) count += seen.body.value("model", "") == model ? 1 : 0;
    if (auto scripted = scripts_.find(model); scripted != scripts_.end()) {
      // Copied under the lock, so a script changed later does not affect an answer already being
      // streamed.
      pieces = scripted->second.pieces;
      pause = scripted->second.pause;
    } else if (model == "scripted") {
      pieces = {"", ""};
    }
  }
  if (model == "broken" || (model == "busy-once" && count == 1) ||
      (model == "scripted" && std::ranges::all_of(pieces, &std::string::empty))) {
    // "broken" gets 500; the first "busy-once" request and a "scripted" model with only empty
    // pieces get 429.
    response.status = model == "broken" ? 500 : 429;
    response.set_content(R"({"error":{"message":"try later","type":"server_error"}})", "application/json");
    return;
  }
  if (model == "echo-key") {
    response.status = 401;
    json error = {{"error", {{"message", "bad key " + request.get_header_value("Authorization")}}}};
    response.set_content(error.dump(), "application/json");
    return;
  }
  if (is_translator(model)) {
    // The lock is already released, so other requests are served during the pause.
    if (model == "slow-translator") std::this_thread::sleep_for(300ms);
    const bool half = model == "half-translator";
    const bool nothing = model == "empty" || (model == "flaky-translator" && (count == 3 || count == 4));
    std::string events;
    if (!nothing) events += chunk(pseudo_translation(last_user_message(body), half));
    events += R"(data: {"choices":[],"usage":{"prompt_tokens":90,"completion_tokens":10,"total_tokens":100}})"
              "\n\n"
              "data: [DONE]\n\n";
    response.set_content(events, "text/event-stream");
    return;
  }
  // Notes when the client was found gone, and its false result makes the provider abandon the
  // stream.
  auto left = [this] {
    std::lock_guard lock(mutex_);
    client_left_ = std::chrono::steady_clock::now();
    return false;
  };
  // Captures the model, pieces and pause by value because the server calls this after answer() has
  // returned.
  response.set_chunked_content_provider("text/event-stream", [this, model, left, pieces, pause](
                                                                 std::size_t, httplib::DataSink& sink) {
    auto send = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
    if (model == "garbled") {
      send("data: {\"choices\": [\n\n");
      sink.done();
      return true;
    }
    // Needs at least one piece; the default text has three and halves() gives two.
    if (!send(chunk(pieces[0]))) return left();
    // Returning false without done() drops the connection before the stream is properly ended.
    if (model == "cut") return false;
    if (model == "endless") {
      while (!stopping_) {
        if (!send(chunk("more text "))) return left();
      }
      return false;
    }
    if (model == "thinking") {
      while (!stopping_) {
        std::this_thread::sleep_for(50ms);
        // A line starting with a colon is a comment that event-stream clients skip, but writing it
        // still reveals a closed connection.
        if (!send(": thinking\n\n")) return left();
      }
      return false;
    }
    if (model == "silent") {
      for (int i = 0; i < 100 && !stopping_; ++i) std::this_thread::sleep_for(50ms);
      return false;
    }
    if (model == "slow") std::this_thread::sleep_for(600ms);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      // Waits in 10 ms slices so a long pause does not hold up the destructor. A pause of 25 ms
      // takes three slices, about 30 ms.
      for (auto waited = 0ms; waited < pause && !stopping_; waited += 10ms) std::this_thread::sleep_for(10ms);
      if (!send(chunk(pieces[i]))) return left();
    }
    if (model != "unmetered") {
      send(
          R"(data: {"choices":[],"usage":{"prompt_tokens":4000,"completion_tokens":321,"total_tokens":4321}})"
          "\n\n");
    }
    send("data: [DONE]\n\n");
    sink.done();
    return true;
  });
}

}  // namespace vmr::service::testing
