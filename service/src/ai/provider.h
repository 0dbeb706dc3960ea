// What every AI model of the engine offers its runs: text produced piece by piece from a request,
// cancellable, with the tokens it used. The built-in extractive engine and the OpenAI-compatible
// chat-completions client are the two kinds; the engine picks one per model name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/catalog.h"
#include "ai/passages.h"
#include "core/result.h"
#include "tasks/cancel_token.h"

namespace vmr::service::ai {

// The error of a run that was cancelled or whose client went away; nobody reads it.
inline constexpr const char* kRunStopped = "任务已终止";

// A summary of one paper: the mode, and the paper's own text in reading order.
struct SummaryRequest {
  std::string model;
  std::string mode;
  std::string mode_title;
  const std::vector<Passage>* passages = nullptr;
};

struct Usage {
  std::int64_t tokens = 0;
  bool reported = false;  // counted by the model's server; else estimated from the texts
};

// Receives each piece of text as it is produced; false stops the run (the client went away).
using TextSink = std::function<bool(std::string_view)>;

class Provider {
 public:
  virtual ~Provider() = default;
  // The model names this provider answers for.
  virtual std::vector<ModelEntry> models() const = 0;
  // Streams the summary into `sink`. An error carries the user-facing reason; a cancelled run or a
  // sink that said stop ends with an error too, which the caller tells apart by the token.
  virtual vmr::Result<Usage> summarize(const SummaryRequest& request, const TextSink& sink,
                                       const tasks::CancelToken& cancel) = 0;
};

}  // namespace vmr::service::ai
