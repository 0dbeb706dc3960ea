/*
 * Turns a user's request into an AI run: it settles the model, checks the paper, reserves
 * allowance and hands the work to the task runner, whose callbacks then carry it on while the
 * caller already holds the stream. In start_summary the checks come before anything is recorded,
 * so a rejected request leaves no row, and each later failure undoes the steps before it. Short
 * provider questions and paper indexing take other paths: the first runs on the calling thread,
 * the second on the runner without a stream. The runner, the allowance and the database are shared
 * by all of these runs.
 */
#include "ai/engine.h"

#include "ai/summary_run.h"
#include "ai/task_records.h"
#include "library/paper_store.h"
#include "library/papers.h"
#include "membership/plan.h"

namespace vmr::service::ai {
namespace {

// What a summary holds before it is known how long the paper is; capped at what is available.
constexpr std::int64_t kSummaryHoldTokens = 20'000;

// Background indexing runs as one owner of its own, below every user's AI task: the runner then
// reads one paper at a time and never counts the indexing against a user's limits.
constexpr std::int64_t kIndexingOwner = 0;
constexpr int kIndexingPriority = -1000;

}  // namespace

// Members are built in the order the header declares them, so runner_ comes last and chat_answers_
// is given a reference to it before it exists; that reference may be stored but not used during
// construction. Only settings.provider is moved from, which leaves settings.keep_alive readable
// afterwards.
AiEngine::AiEngine(db::Database& database, const common::Clock& clock, membership::Allowance& allowance,
                   std::unique_ptr<PaperTexts> texts, tasks::RunnerLimits limits, EngineSettings settings)
    : database_(database),
      clock_(clock),
      allowance_(allowance),
      texts_(std::move(texts)),
      chat_(settings.provider.base_url.empty()
                ? nullptr
                : std::make_unique<ChatProvider>(std::move(settings.provider))),
      keep_alive_(settings.keep_alive),
      chat_answers_(ChatFacilities{database, clock, allowance, *texts_, keep_alive_, runner_,
                                   chat_ ? &chat_->client() : nullptr}),
      runner_(limits) {}

// The built-in entry is added unconditionally, so the list is never empty; choose_model relies on
// that when it takes the front entry as the default.
std::vector<ModelEntry> AiEngine::models() const {
  std::vector<ModelEntry> offered;
  if (chat_) offered = chat_->models();
  offered.push_back(ModelEntry{kBuiltinModel, false});
  return offered;
}

std::optional<vmr::Result<std::string>> AiEngine::ask_provider(const accounts::User& user,
                                                               const std::vector<ChatMessage>& messages,
                                                               std::size_t max_bytes,
                                                               std::chrono::milliseconds timeout) const {
  const std::string model = provider_model(user);
  // This also guards the dereference of chat_ below: a model name is returned only when a provider
  // exists.
  if (model.empty()) return std::nullopt;
  ProviderSettings settings = chat_->client().settings();
  // The limits are tightened on a copy, so other users of the shared client keep theirs. With min,
  // a caller can shorten the configured limits but not extend them.
  settings.total_timeout = std::min(settings.total_timeout, timeout);
  settings.idle_timeout = std::min(settings.idle_timeout, timeout);
  settings.max_answer_bytes = std::min(settings.max_answer_bytes, max_bytes);
  settings.max_attempts = 1;  // someone is waiting for the answer
  std::string answer;
  bool too_long = false;
  vmr::Result<Usage> used = ChatCompletions(std::move(settings))
                                .stream(
                                    model, messages,
                                    [&](std::string_view piece) {
                                      // A piece that would pass the limit is dropped whole: with
                                      // max_bytes 100 and 90 bytes held, a piece of 15 is not
                                      // appended and the callback returns false.
                                      too_long = answer.size() + piece.size() > max_bytes;
                                      if (!too_long) answer.append(piece);
                                      return !too_long;
                                    },
                                    tasks::CancelToken());
  // Tested before `used`, so an overlong answer is reported as such whatever stream() returns
  // after the callback's false.
  if (too_long) return vmr::Result<std::string>(vmr::Error{kProviderTooLong});
  if (!used) return vmr::Result<std::string>(used.error());
  return vmr::Result<std::string>(std::move(answer));
}

// Empty both without a provider and with one that lists no models. A preferred model that is not
// listed falls back silently to the first.
std::string AiEngine::provider_model(const accounts::User& user) const {
  if (!chat_ || chat_->models().empty()) return {};
  for (const ModelEntry& entry : chat_->models()) {
    if (entry.model == user.preferred_model) return entry.model;
  }
  return chat_->models().front().model;
}

// The built-in name is tested first, so a provider entry of the same name cannot take it over. A
// name that is not listed also ends at the built-in engine.
Provider& AiEngine::provider_of(const std::string& model) {
  if (chat_ && model != kBuiltinModel) {
    for (const ModelEntry& entry : chat_->models()) {
      if (entry.model == model) return *chat_;
    }
  }
  return builtin_;
}

void AiEngine::index_soon(std::int64_t user_id, std::int64_t paper_id) {
  // The task holds a plain pointer, which stays valid because runner_ is destroyed before texts_.
  PaperTexts* texts = texts_.get();
  tasks::Submission submitted =
      runner_.submit(tasks::TaskRequest{kIndexingOwner,
                                        kIndexingPriority,
                                        [texts, user_id, paper_id](const tasks::CancelToken& cancel) {
                                          if (cancel.cancelled()) return;
                                          // A paper deleted meanwhile is a 404 here; an unreadable one is
                                          // stored as having no text.
                                          (void)texts->ensure(user_id, paper_id);
                                        },
                                        {}});
  (void)submitted;  // refused when the runner is busy: then the text is read on first use
}

// An unknown model is an error only when the request names it; an unknown preference falls back to
// the first model on offer.
http::Outcome<std::string> AiEngine::choose_model(const accounts::User& user, const std::string& requested,
                                                  bool needs_vision) const {
  std::vector<ModelEntry> offered = models();
  // The pointers lead into `offered`, so that vector must not change while `chosen` is in use.
  auto find = [&](const std::string& name) -> const ModelEntry* {
    for (const ModelEntry& entry : offered) {
      if (entry.model == name) return &entry;
    }
    return nullptr;
  };
  const ModelEntry* chosen = nullptr;
  if (!requested.empty()) {
    chosen = find(requested);
    if (chosen == nullptr) return http::bad_request("未知的 AI 模型：" + requested);
  } else {
    chosen = find(user.preferred_model);
    if (chosen == nullptr) chosen = &offered.front();
  }
  // Checked for a defaulted model too: the request is rejected rather than moved to another model
  // that can read images.
  if (needs_vision && !chosen->supports_vision) {
    return http::bad_request("所选模型不支持识图，无法生成 Figure 总结；请选择支持识图的模型");
  }
  return chosen->model;
}

http::Outcome<std::shared_ptr<http::PushStream>> AiEngine::start_summary(const accounts::User& user,
                                                                         std::int64_t paper_id,
                                                                         const std::string& model,
                                                                         const std::string& mode) {
  const SummaryMode* summary_mode = find_summary_mode(mode);
  if (summary_mode == nullptr) return http::bad_request("未知的总结模式：" + mode);
  http::Outcome<std::string> chosen = choose_model(user, model, summary_mode->needs_vision);
  if (!chosen) return std::move(chosen).problem();

  struct Owner {
    bool found = false;
    int priority = 0;
  };
  // The paper and the plan are read on one connection. A missing paper is passed out as found =
  // false, which keeps the 404 apart from database errors.
  vmr::Result<Owner> owner = database_.with_connection([&](db::Connection& connection) -> vmr::Result<Owner> {
    vmr::Result<std::optional<library::StoredPaper>> paper =
        library::find_paper(connection, user.id, paper_id);
    if (!paper) return paper.error();
    vmr::Result<membership::UserPlan> plan =
        membership::plan_of_user(connection, user.id, clock_.unix_seconds());
    if (!plan) return plan.error();
    return Owner{paper.value().has_value(), membership::runner_priority(plan.value().plan)};
  });
  if (!owner) return http::internal_error(owner.error(), "starting a summary");
  if (!owner.value().found) return http::Problem{404, library::kPaperNotFound, {}, false};

  // The row comes before the hold because its id names the hold: task 42 reserves under
  // "ai-task-42".
  vmr::Result<std::int64_t> task_id =
      create_task(database_, user.id, "summary", paper_id, chosen.value(), clock_.unix_seconds());
  if (!task_id) return http::internal_error(task_id.error(), "recording an AI task");
  // Ends the row as failed, so that a run that never started does not stay marked as running. The
  // caller gets the original problem even if this update fails.
  auto give_up = [&](http::Problem problem) -> http::Problem {
    (void)end_task(database_, task_id.value(), TaskState::failed, 0, problem.detail, clock_.unix_seconds());
    return problem;
  };
  http::Outcome<membership::Hold> hold =
      allowance_.reserve(user, "ai-task-" + std::to_string(task_id.value()), kSummaryHoldTokens);
  if (!hold) return give_up(std::move(hold).problem());

  std::shared_ptr<http::PushStream> stream = http::PushStream::create();
  // Shared by both callbacks below, so the run lives as long as either of them is kept.
  auto run = std::make_shared<SummaryRun>(
      SummaryRun{database_, clock_, allowance_, *texts_, provider_of(chosen.value()),
                 EventStream(stream, &keep_alive_), user.id, paper_id, chosen.value(), mode,
                 summary_mode->title, task_id.value(), hold.value().id, false, 0, ""});
  tasks::Submission submitted = runner_.submit(tasks::TaskRequest{
      user.id, owner.value().priority, [run](const tasks::CancelToken& cancel) { run->work(cancel); },
      [run](const tasks::TaskEnd& end) { run->ended(end); }});
  // No run will settle the hold after a refusal, so it is returned here before the row is closed.
  if (auto* refused = std::get_if<tasks::Refused>(&submitted)) {
    (void)allowance_.refund(hold.value().id, "任务未能开始，额度已退回");
    return give_up(busy_problem(refused->reason));
  }
  const tasks::TaskId runner_id = std::get<tasks::TaskId>(submitted);
  // A client that goes away stops the run; the run then refunds its hold.
  stream->on_cancel([this, runner_id] { runner_.cancel(runner_id); });
  return stream;
}

std::string AiEngine::chat_model(const accounts::User& user) const {
  http::Outcome<std::string> chosen = choose_model(user, "", false);
  return chosen ? chosen.value() : std::string(kBuiltinModel);
}

vmr::Result<int> AiEngine::interrupt_abandoned() {
  // If this step fails, the running tasks are left untouched. On success the count returned is
  // that of the second step alone.
  vmr::Result<int> answers = interrupt_pending_answers(database_);
  if (!answers) return answers.error();
  return interrupt_running_tasks(database_, clock_.unix_seconds());
}

}  // namespace vmr::service::ai
