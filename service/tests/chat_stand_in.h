// A stand-in for an OpenAI-compatible chat-completions server on loopback, for the tests of the AI
// provider. It answers POST /v1/chat/completions as the real protocol does (server-sent events of
// JSON chunks, "data: [DONE]"), and misbehaves as the requested model's name says:
//
//   steady     three pieces of text, a usage chunk (total_tokens 4321), [DONE]
//   unmetered  the same text without usage
//   busy-once  429 on the first request, then as steady
//   broken     500 with an error body, every time
//   cut        one piece of text, then the connection closes without [DONE]
//   garbled    a chunk that is not JSON
//   endless    pieces of text until the client goes away
//   silent     one piece of text, then nothing for five seconds
//   thinking   one piece of text, then SSE comments every 50 ms until the client goes away
//   slow       one piece of text, a pause of 600 ms, the rest
//   echo-key   401 with an error message that repeats the request's Authorization header
//   scripted   the text given to script(answer) in two pieces, usage, [DONE]; 500 while that text is empty
//
// A model given a script answers with its pieces instead, pausing before each but the first.
//
// And, for translations, answers with a stand-in "translation" of the last user message: one CJK
// character per word, words with digits or TeX math kept as they are:
//
//   translator        every request
//   slow-translator   the same after a pause of 300 ms
//   half-translator   only the first half of the words
//   flaky-translator  nothing on its third and fourth request, else in full
//   empty             no text at all
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vmr::service::testing {

class ChatStandIn {
 public:
  struct Seen {
    std::string authorization;
    nlohmann::json body;
  };

  ChatStandIn();
  ~ChatStandIn();
  ChatStandIn(const ChatStandIn&) = delete;
  ChatStandIn& operator=(const ChatStandIn&) = delete;

  struct Script {
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};
  };
  void script(const std::string& model, Script script);

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> requests() const;
  // What the model "scripted" answers from now on.
  void script(const std::string& answer);
  std::size_t request_count(const std::string& model) const;
  // When a streaming answer last found its client gone.
  std::optional<std::chrono::steady_clock::time_point> client_left() const;

 private:
  void answer(const httplib::Request& request, httplib::Response& response);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::optional<std::chrono::steady_clock::time_point> client_left_;
  std::map<std::string, Script> scripts_;
};

}  // namespace vmr::service::testing
