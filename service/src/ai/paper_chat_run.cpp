/*
 * Produces one answer and then closes its accounts. work reads the text, gathers evidence and
 * answers from it, leaving the outcome in result and the cost in tokens without storing either.
 * ended combines them with the way the runner ended the task, stores the answer, settles or
 * refunds the hold, records the task and finishes the stream. When work returns early on a cancel,
 * result stays unset and ended stores the answer as stopped.
 */
#include "ai/paper_chat_run.h"

#include <iostream>

#include "ai/chat_answer.h"
#include "ai/extractive_summary.h"
#include "ai/task_records.h"

namespace vmr::service::ai {
namespace {

AnswerLanguage language_of(const ChatSend& send) {
  return send.english ? AnswerLanguage::en : AnswerLanguage::zh;
}

}  // namespace

void ChatRun::work(const tasks::CancelToken& cancel) {
  ChatFacilities& facilities = chat.facilities_;
  events.status("正在读取论文文本…");
  // The first question about a paper may wait here while its PDF is read; later ones find the text
  // state already recorded.
  http::Outcome<TextStatus> status = facilities.texts.ensure(user_id, send.key.paper_id);
  if (!status) return fail(status.problem().detail);
  if (status.value().state != TextState::ready) return fail(kNoExtractableText);
  if (cancel.cancelled()) return;

  events.status("正在检索相关段落…");
  http::Outcome<std::vector<Evidence>> evidence =
      gather_evidence(facilities.texts, EvidenceQuery{send.key.paper_id, send.question, send.selection_text});
  if (!evidence) return fail(kAnswerFailed);
  // The starting estimate. The built-in engine adds the length of its answer, while the model path
  // replaces it with the usage the provider reports.
  tokens = approximate_tokens(send.question);
  // Without evidence the model is not asked at all. The refusal counts as an answer and is charged
  // for the question alone.
  if (evidence.value().empty()) {
    result = FinalAnswer{"refused", refusal_text(language_of(send)), {}, {}};
    return;
  }
  if (cancel.cancelled()) return;
  if (facilities.completions == nullptr || send.model == kBuiltinModel)
    return answer_extractively(evidence.value());
  answer_with_model(evidence.value(), cancel);
}

void ChatRun::answer_extractively(const std::vector<Evidence>& evidence) {
  events.status("正在摘录原文依据…");
  GroundedAnswer answer = extractive_answer(evidence, language_of(send));
  events.send({{"type", "delta"}, {"text", answer.content}});
  tokens += approximate_tokens(answer.content);
  result = FinalAnswer{"complete", std::move(answer.content), std::move(answer.citations),
                       extractive_suggestions(evidence, language_of(send))};
}

void ChatRun::answer_with_model(const std::vector<Evidence>& evidence, const tasks::CancelToken& cancel) {
  events.status("正在请求 AI 模型…");
  std::string reply;
  bool announced = false;
  // The client may have gone: the answer is still produced and stored, only not shown live.
  TextSink sink = [&](std::string_view piece) {
    // The status changes with the first piece of text, so the client sees the request as waiting
    // until the model really replies.
    if (!announced) {
      announced = true;
      events.status("正在生成回答…");
    }
    reply += piece;
    events.send({{"type", "delta"}, {"text", std::string(piece)}});
    // False tells the completion client to stop once the run is cancelled.
    return !cancel.cancelled();
  };
  const ChatQuestion question{send.question, send.selection_text, language_of(send)};
  vmr::Result<Usage> usage =
      chat.facilities_.completions->stream(send.model, answer_prompt(question, evidence), sink, cancel);
  // Looked at before the usage, so that a stream broken off by a cancel is stored as stopped and
  // not as an error.
  if (cancel.cancelled()) return;
  if (!usage) return fail(usage.error().message);
  tokens = usage.value().tokens;
  ModelReply read = read_model_reply(reply);
  if (read.out_of_scope) {
    result = FinalAnswer{"refused", refusal_text(language_of(send)), {}, {}};
    return;
  }
  if (read.answer.empty()) return fail("AI 服务没有返回内容");
  // The pieces already streamed are the model's raw text. The grounded content is what gets
  // stored, and the final "done" event brings it to the client.
  GroundedAnswer grounded = ground_markers(read.answer, evidence);
  result =
      FinalAnswer{"complete", std::move(grounded.content), std::move(grounded.citations), read.suggestions};
}

void ChatRun::ended(const tasks::TaskEnd& end) {
  ChatFacilities& facilities = chat.facilities_;
  // Stopped is the default: it covers a cancelled run, one that never started and one that
  // finished without a result. A result that was ready when the task ended as cancelled is
  // dropped.
  FinalAnswer final{"stopped", "", {}, {}};
  if (end.ending == tasks::Ending::failed) {
    // The runner's own error text goes to the log only; the user gets the general message.
    std::cerr << "AI task " << task_id << " failed: " << end.error << "\n";
    final = FinalAnswer{"error", kAnswerFailed, {}, {}};
  } else if (end.ending == tasks::Ending::finished && result) {
    final = std::move(*result);
  }
  const std::int64_t now = facilities.clock.unix_seconds();
  vmr::Result<nlohmann::json> stored = finish_answer(facilities.database, answer_id, final, now);
  // The answer is stored before it is forgotten. In the other order, a cancel in between would
  // find it pending without a run and write "stopped" itself.
  chat.forget(answer_id);
  if (!stored) std::cerr << "storing a chat answer: " << stored.error().message << "\n";

  // A refusal is charged like a complete answer; stopped and failed answers get the whole hold
  // back.
  const bool charged = final.status == "complete" || final.status == "refused";
  if (charged) {
    if (vmr::Status settled = facilities.allowance.settle(hold_id, tokens); !settled) {
      std::cerr << "charging AI task " << task_id << ": " << settled.error().message << "\n";
    }
  } else {
    const char* reason = final.status == "stopped" ? "任务已终止，额度已退回" : "任务失败，额度已退回";
    if (vmr::Status refunded = facilities.allowance.refund(hold_id, reason); !refunded) {
      std::cerr << "refunding AI task " << task_id << ": " << refunded.error().message << "\n";
    }
  }
  const TaskState state = charged                     ? TaskState::completed
                          : final.status == "stopped" ? TaskState::cancelled
                                                      : TaskState::failed;
  const std::string error = final.status == "error" ? final.content : std::string();
  // The task records the tokens charged, hence 0 after a refund, even if work had already counted
  // some.
  if (vmr::Status recorded = end_task(facilities.database, task_id, state, charged ? tokens : 0, error, now);
      !recorded) {
    std::cerr << "recording AI task " << task_id << ": " << recorded.error().message << "\n";
  }
  if (final.status == "error") events.error(final.content);
  // "done" carries the stored message, so it is left out when storing failed; the stream is
  // finished either way.
  if (stored) events.send({{"type", "done"}, {"message", stored.value()}});
  events.finish();
}

}  // namespace vmr::service::ai
