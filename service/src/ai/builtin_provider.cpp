/*
 * Builds the whole summary from the request's passages first, then feeds it to the sink in
 * line-aligned pieces, checking for cancellation before each one; the token count is an estimate
 * over passages and summary.
 */
#include "ai/builtin_provider.h"

#include <algorithm>

#include "ai/extractive_summary.h"
#include "ai/paper_texts.h"

namespace vmr::service::ai {
namespace {

// Deltas go out a few lines at a time, so that the client sees the text grow.
constexpr std::size_t kDeltaBytes = 512;

}  // namespace

vmr::Result<Usage> BuiltinProvider::summarize(const SummaryRequest& request, const TextSink& sink,
                                              const tasks::CancelToken& cancel) {
  static const std::vector<Passage> none;
  const std::vector<Passage>& passages = request.passages != nullptr ? *request.passages : none;
  std::string content = extractive_summary(passages, request.mode);
  if (content.empty()) return vmr::Error{kNoExtractableText};
  std::int64_t tokens = approximate_tokens(content);
  for (const Passage& passage : passages) tokens += approximate_tokens(passage.quote);

  for (std::size_t at = 0; at < content.size();) {
    // Each piece runs to the first newline at least 512 bytes ahead, so no character is split:
    // with newlines at 530 and 1100 in 1300 bytes, the pieces are 0-531, 531-1101 and the rest.
    std::size_t end = content.find('\n', std::min(at + kDeltaBytes, content.size()));
    end = end == std::string::npos ? content.size() : end + 1;
    if (cancel.cancelled() || !sink(std::string_view(content).substr(at, end - at))) {
      return vmr::Error{kRunStopped};
    }
    at = end;
  }
  return Usage{tokens, false};
}

}  // namespace vmr::service::ai
