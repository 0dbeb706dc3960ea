/*
 * Starts and stops the answers to questions about a paper. send checks the paper and the plan,
 * records a task, reserves tokens, stores the question and hands a ChatRun to the runner; once the
 * task is recorded, a refusal goes through give_up, which closes the task and returns any hold.
 * running_, guarded by mutex_, links a pending answer to its runner task, so that cancel can reach
 * it until the run calls forget.
 */
#include "ai/paper_chat.h"

#include <iostream>

#include "ai/paper_chat_run.h"
#include "ai/task_records.h"
#include "db/query.h"
#include "library/paper_store.h"
#include "library/papers.h"
#include "membership/plan.h"

namespace vmr::service::ai {
namespace {

// What an answer holds while it runs; capped at what is available, charged what it used.
constexpr std::int64_t kChatHoldTokens = 8'000;

constexpr const char* kConversationNotFound = "对话不存在";

// What send needs to know before it starts: whether the user has the paper, the runner priority of
// the plan, and the question limit, where nullopt means that no limit is checked.
struct Asker {
  bool found = false;
  int priority = 0;
  std::optional<std::int64_t> limit;
};

// Removes the messages stored under this request id, for a question that was stored but that the
// runner then refused.
vmr::Status discard_question(db::Database& database, const std::string& request_id) {
  return database.with_connection([&](db::Connection& connection) {
    return db::run_sql(connection, "DELETE FROM chat_messages WHERE request_id = ?1", request_id);
  });
}

}  // namespace

http::Outcome<std::shared_ptr<http::PushStream>> PaperChat::send(const accounts::User& user,
                                                                 const ChatSend& send) {
  ChatFacilities& f = facilities_;
  const std::int64_t now = f.clock.unix_seconds();
  vmr::Result<Asker> asker =
      f.database.with_connection([&](db::Connection& connection) -> vmr::Result<Asker> {
        vmr::Result<std::optional<library::StoredPaper>> paper =
            library::find_paper(connection, user.id, send.key.paper_id);
        if (!paper) return paper.error();
        vmr::Result<membership::UserPlan> plan = membership::plan_of_user(connection, user.id, now);
        if (!plan) return plan.error();
        return Asker{paper.value().has_value(), membership::runner_priority(plan.value().plan),
                     plan.value().plan.paper_chat_limit};
      });
  if (!asker) return http::internal_error(asker.error(), "starting a chat answer");
  if (!asker.value().found) return http::Problem{404, library::kPaperNotFound, {}, false};
  if (asker.value().limit) {
    vmr::Result<std::int64_t> asked = questions_asked(f.database, user.id, send.key.paper_id);
    if (!asked) return http::internal_error(asked.error(), "counting chat questions");
    // The new question is not stored yet, so the count covers earlier ones only: with a limit of
    // 5, the fifth question sees 4 and passes, the sixth sees 5 and gets the 403.
    if (asked.value() >= *asker.value().limit) {
      return http::Problem{
          403,
          "当前方案每篇论文最多提问 " + std::to_string(*asker.value().limit) + " 次，升级方案后可继续提问",
          {},
          false};
    }
  }

  // The task is recorded before the reservation because its id names the hold: task 42 reserves
  // under "ai-task-42".
  vmr::Result<std::int64_t> task_id =
      create_task(f.database, user.id, "paper_chat", send.key.paper_id, send.model, now);
  if (!task_id) return http::internal_error(task_id.error(), "recording an AI task");
  // Undoes the steps taken so far and hands the problem back for returning. The results of the
  // refund and of end_task are dropped, so the caller still gets the first cause. The task ends as
  // failed with 0 tokens.
  auto give_up = [&](http::Problem problem, std::optional<std::int64_t> hold) -> http::Problem {
    if (hold) (void)f.allowance.refund(*hold, "任务未能开始，额度已退回");
    (void)end_task(f.database, task_id.value(), TaskState::failed, 0, problem.detail, now);
    return problem;
  };
  http::Outcome<membership::Hold> hold =
      f.allowance.reserve(user, "ai-task-" + std::to_string(task_id.value()), kChatHoldTokens);
  // Nothing was reserved here, so there is no hold to refund.
  if (!hold) return give_up(std::move(hold).problem(), std::nullopt);
  const std::int64_t hold_id = hold.value().id;

  // Under the lock from storing to registering the run, so that a stop never falls between them.
  std::lock_guard lock(mutex_);
  vmr::Result<Asked> asked = store_question(
      f.database, NewQuestion{send.key, send.question, send.selection, send.request_id, task_id.value()},
      now);
  if (!asked) return give_up(http::internal_error(asked.error(), "storing a chat question"), hold_id);
  // Only a stored question goes on. The other outcomes close the new task and refund the new hold,
  // and leave the answer that is already there alone.
  switch (asked.value().outcome) {
    case Asking::not_found:
      return give_up(http::Problem{404, kConversationNotFound, {}, false}, hold_id);
    case Asking::duplicate:
      return give_up(http::Problem{409, "该提问已提交", {}, false}, hold_id);
    case Asking::answering:
      return give_up(http::Problem{409, "这条对话已有回答在进行，请等待完成或先停止", {}, false}, hold_id);
    case Asking::stored:
      break;
  }
  std::shared_ptr<http::PushStream> stream = http::PushStream::create();
  // Both callbacks below share this object, so it lives as long as the runner keeps either of
  // them. It refers to this PaperChat, which is why the runner has to stop first.
  auto run =
      std::make_shared<ChatRun>(ChatRun{*this, EventStream(stream, &f.keep_alive), send, user.id,
                                        asked.value().answer_id, task_id.value(), hold_id, std::nullopt, 0});
  // Sent before the submission, so that it precedes whatever the worker thread writes to the
  // stream.
  run->events.status("正在定位文章依据…");
  tasks::Submission submitted = f.runner.submit(tasks::TaskRequest{
      user.id, asker.value().priority, [run](const tasks::CancelToken& cancel) { run->work(cancel); },
      [run](const tasks::TaskEnd& end) { run->ended(end); }});
  // The question is already stored with a pending answer that no run would ever finish, so it is
  // deleted before the refusal is returned. A failed deletion is only logged.
  if (auto* refused = std::get_if<tasks::Refused>(&submitted)) {
    if (vmr::Status discarded = discard_question(f.database, send.request_id); !discarded) {
      std::cerr << "discarding a chat question: " << discarded.error().message << "\n";
    }
    return give_up(busy_problem(refused->reason), hold_id);
  }
  // A run that ends at once on a worker waits in forget for mutex_, so its entry is erased after
  // it is added here and does not stay behind.
  running_[asked.value().answer_id] = std::get<tasks::TaskId>(submitted);
  return stream;
}

http::Outcome<bool> PaperChat::cancel(const ConversationKey& key, const std::string& request_id) {
  std::optional<tasks::TaskId> task;
  {
    std::lock_guard lock(mutex_);
    vmr::Result<std::optional<AnswerRef>> answer = find_answer(facilities_.database, key, request_id);
    if (!answer) return http::internal_error(answer.error(), "finding a chat answer");
    if (!answer.value()) return http::Problem{404, "回答不存在", {}, false};
    // An answer that has already ended keeps its content, and the stop still counts as a success.
    if (!answer.value()->pending) return true;
    auto running = running_.find(answer.value()->id);
    if (running == running_.end()) {
      // No run of this process produces it any more: nothing else will end it.
      vmr::Result<nlohmann::json> stopped =
          finish_answer(facilities_.database, answer.value()->id, FinalAnswer{"stopped", "", {}, {}},
                        facilities_.clock.unix_seconds());
      if (!stopped) return http::internal_error(stopped.error(), "stopping a chat answer");
      return true;
    }
    // The id is copied out so that the runner can be called after the lock is released.
    task = running->second;
  }
  // Outside the lock: a run cancelled before it started ends on this thread, and forgets itself.
  facilities_.runner.cancel(*task);
  return true;
}

// Called by ChatRun::ended. It takes mutex_, which is not recursive, so the calling thread must
// not hold it.
void PaperChat::forget(std::int64_t answer_id) {
  std::lock_guard lock(mutex_);
  running_.erase(answer_id);
}

}  // namespace vmr::service::ai
