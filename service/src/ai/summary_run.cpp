#include "ai/summary_run.h"

#include <iostream>

#include "ai/extractive_summary.h"
#include "ai/summary_store.h"
#include "ai/task_records.h"

namespace vmr::service::ai {
namespace {

// Deltas go out a few lines at a time, so that the client sees the text grow.
constexpr std::size_t kDeltaBytes = 512;

}  // namespace

void SummaryRun::work(const tasks::CancelToken& cancel) {
  auto fail = [this](std::string message) {
    failure = std::move(message);
    events.error(failure);
  };
  events.status("正在读取论文文本…");
  http::Outcome<TextStatus> status = texts.ensure(user_id, paper_id);
  if (!status) return fail(status.problem().detail);
  if (status.value().state != TextState::ready) return fail(kNoExtractableText);
  if (cancel.cancelled()) return;

  events.status("正在挑选原文关键句…");
  http::Outcome<std::vector<Passage>> passages = texts.passages(paper_id);
  if (!passages) return fail(kSummaryFailed);
  std::string content = extractive_summary(passages.value(), mode);
  if (content.empty()) return fail(kNoExtractableText);
  std::int64_t tokens = approximate_tokens(content);
  for (const Passage& passage : passages.value()) tokens += approximate_tokens(passage.quote);

  events.status("正在输出总结…");
  for (std::size_t at = 0; at < content.size();) {
    std::size_t end = content.find('\n', std::min(at + kDeltaBytes, content.size()));
    end = end == std::string::npos ? content.size() : end + 1;
    if (cancel.cancelled() || !events.delta(content.substr(at, end - at))) return;
    at = end;
  }
  if (cancel.cancelled()) return;

  vmr::Result<nlohmann::json> summary = save_summary(
      database, NewSummary{user_id, paper_id, mode, mode_title, content, model}, clock.unix_seconds());
  if (!summary) {
    std::cerr << "storing a summary: " << summary.error().message << "\n";
    return fail(kSummaryFailed);
  }
  if (vmr::Status charged = allowance.settle(hold_id, tokens); !charged) {
    std::cerr << "charging AI task " << task_id << ": " << charged.error().message << "\n";
  }
  tokens_used = tokens;
  settled = true;
  events.send({{"type", "complete"}, {"summary", summary.value()}});
}

void SummaryRun::ended(const tasks::TaskEnd& end) {
  TaskState state = TaskState::completed;
  if (!settled) {
    const bool cancelled = end.ending == tasks::Ending::cancelled || end.ending == tasks::Ending::abandoned;
    state = cancelled ? TaskState::cancelled : TaskState::failed;
    if (end.ending == tasks::Ending::failed) {
      std::cerr << "AI task " << task_id << " failed: " << end.error << "\n";
      failure = kSummaryFailed;
      events.error(failure);
    }
    const char* reason = cancelled ? "任务已终止，额度已退回" : "任务失败，额度已退回";
    if (vmr::Status refunded = allowance.refund(hold_id, reason); !refunded) {
      std::cerr << "refunding AI task " << task_id << ": " << refunded.error().message << "\n";
    }
  }
  if (vmr::Status recorded = end_task(database, task_id, state, tokens_used, failure, clock.unix_seconds());
      !recorded) {
    std::cerr << "recording AI task " << task_id << ": " << recorded.error().message << "\n";
  }
  events.finish();
}

}  // namespace vmr::service::ai
