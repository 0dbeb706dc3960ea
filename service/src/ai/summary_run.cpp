/*
 * Takes one summary task from the paper's text to a stored record. work() feeds the passages to
 * the provider, whose pieces go both to the client and into the full text that is saved at the
 * end. ended() then works from the fields work() left behind: any return before `settled` is set
 * makes it refund the hold.
 */
#include "ai/summary_run.h"

#include <iostream>

#include "ai/summary_store.h"
#include "ai/task_records.h"

namespace vmr::service::ai {
void SummaryRun::work(const tasks::CancelToken& cancel) {
  // Keeps the message for the task row that ended() writes, besides sending it to the client.
  auto fail = [this](std::string message) {
    failure = std::move(message);
    events.error(failure);
  };
  events.status("正在读取论文文本…");
  http::Outcome<TextStatus> status = texts.ensure(user_id, paper_id);
  if (!status) return fail(status.problem().detail);
  if (status.value().state != TextState::ready) return fail(kNoExtractableText);
  if (cancel.cancelled()) return;

  http::Outcome<std::vector<Passage>> passages = texts.passages(paper_id);
  if (!passages) return fail(kSummaryFailed);
  events.status(model == kBuiltinModel ? "正在挑选原文关键句…" : "正在请求 AI 模型…");
  std::string content;
  bool announced = false;
  TextSink sink = [&](std::string_view piece) {
    if (!announced) {
      announced = true;
      if (!events.status("正在输出总结…")) return false;
    }
    content += piece;
    return !cancel.cancelled() && events.delta(std::string(piece));
  };
  vmr::Result<Usage> usage =
      provider.summarize(SummaryRequest{model, mode, mode_title, &passages.value()}, sink, cancel);
  // Must come before the error check: a stopped run also returns an error, which is not to be
  // reported as a failure.
  if (cancel.cancelled() || events.closed()) return;
  if (!usage) return fail(usage.error().message);
  if (content.empty()) return fail("AI 服务没有返回内容");

  vmr::Result<nlohmann::json> summary = save_summary(
      database, NewSummary{user_id, paper_id, mode, mode_title, content, model}, clock.unix_seconds());
  if (!summary) {
    std::cerr << "storing a summary: " << summary.error().message << "\n";
    return fail(kSummaryFailed);
  }
  // The summary is already stored, so a failed charge is logged and the run still completes.
  if (vmr::Status charged = allowance.settle(hold_id, usage.value().tokens); !charged) {
    std::cerr << "charging AI task " << task_id << ": " << charged.error().message << "\n";
  }
  tokens_used = usage.value().tokens;
  settled = true;
  events.send({{"type", "complete"}, {"summary", summary.value()}});
}

void SummaryRun::ended(const tasks::TaskEnd& end) {
  TaskState state = TaskState::completed;
  if (!settled) {
    const bool cancelled = end.ending == tasks::Ending::cancelled || end.ending == tasks::Ending::abandoned;
    // work() may return normally after fail(); such a run is unsettled and not cancelled, so it
    // counts as failed and keeps its own message.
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
  // The stream closes last, after the refund and the task row have been attempted.
  events.finish();
}

}  // namespace vmr::service::ai
