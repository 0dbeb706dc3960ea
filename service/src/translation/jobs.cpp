/*
 * Runs the life of a translation job, from the request through the runner task to the stored
 * result. start() reserves allowance, creates the job record, prepares an image directory and
 * submits a shared TranslationRun, whose end callback finishes the run and then drops its entry
 * from running_. The database is the source for what clients read, while running_ only links a job
 * id to a task so that cancel() can reach it. Lookups pass the user id along with the paper id, so
 * a job of another user is answered like one that does not exist.
 */
#include "translation/jobs.h"

#include <iostream>
#include <memory>
#include <system_error>

#include "ai/task_records.h"
#include "library/paper_store.h"
#include "library/papers.h"
#include "membership/plan.h"
#include "translation/job_run.h"
#include "translation/job_store.h"

namespace vmr::service::translation {
namespace {

// What a job holds when it starts, before the paper's length is known; capped at what is available.
// Kept well below a week's allowance so that summaries and chats still run beside a translation; a
// longer paper is charged beyond it from what is still available when it ends.
constexpr std::int64_t kJobHoldTokens = 50'000;
// Counts the whole name, including the ".png" ending.
constexpr std::size_t kMaxAssetName = 80;

// Used for an absent job and, in asset(), for a job that is not ready, so both get the same
// answer.
http::Problem job_not_found() { return http::Problem{404, kJobNotFound, {}, false}; }

}  // namespace

// This is what keeps a requested name inside the job's directory, since asset() appends it to a
// path. The shortest accepted name has five characters, such as "a.png".
bool is_asset_name(std::string_view name) {
  if (name.size() < 5 || name.size() > kMaxAssetName || !name.ends_with(".png")) return false;
  // The stem may hold no dot, slash or backslash, so "../x.png" and "a.b.png" both fail here.
  // Widening this set would weaken the path that asset() builds.
  for (char c : name.substr(0, name.size() - 4)) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

TranslationJobs::TranslationJobs(db::Database& database, const common::Clock& clock, ai::AiEngine& engine,
                                 const library::PaperFiles& files, library::PdfBudget budget,
                                 std::filesystem::path root)
    : database_(database),
      clock_(clock),
      engine_(engine),
      files_(files),
      budget_(std::move(budget)),
      root_(std::move(root)) {}

// Doubles as the ownership check: state() calls it only for its 404 and ignores the key, while
// start() needs the key to locate the PDF.
http::Outcome<std::string> TranslationJobs::paper_file_key(std::int64_t user_id, std::int64_t paper_id) {
  vmr::Result<std::optional<library::StoredPaper>> paper = database_.with_connection(
      [&](db::Connection& connection) { return library::find_paper(connection, user_id, paper_id); });
  if (!paper) return http::internal_error(paper.error(), "looking up a paper");
  if (!paper.value()) return http::Problem{404, library::kPaperNotFound, {}, false};
  return paper.value()->file_key;
}

http::Outcome<nlohmann::json> TranslationJobs::state(const accounts::User& user, std::int64_t paper_id,
                                                     const std::string& mode) {
  if (mode != "ai") return http::bad_request(kBadMode);
  if (http::Outcome<std::string> key = paper_file_key(user.id, paper_id); !key)
    return std::move(key).problem();
  // Carries both query results out of the connection callback, so that the JSON is built after the
  // callback has returned.
  struct Read {
    DocumentJobs jobs;
    bool verified = false;
  };
  vmr::Result<Read> read = database_.with_connection([&](db::Connection& connection) -> vmr::Result<Read> {
    vmr::Result<DocumentJobs> jobs = document_jobs(connection, user.id, paper_id, mode);
    if (!jobs) return jobs.error();
    vmr::Result<bool> verified = has_verified(connection, user.id, paper_id);
    if (!verified) return verified.error();
    return Read{std::move(jobs).value(), verified.value()};
  });
  if (!read) return http::internal_error(read.error(), "reading translation jobs");
  // A missing job becomes JSON null. Resuming is offered only for a job that has ended without
  // becoming ready, and only if the paper has verified blocks to reuse. The captured read must
  // stay alive while this lambda is used.
  auto as_json = [&](const std::optional<JobRecord>& job) {
    if (!job) return nlohmann::json(nullptr);
    const bool resume = read.value().verified && !job->active() && job->status != "ready";
    return job_json(*job, resume, false);
  };
  return nlohmann::json{{"active_job", as_json(read.value().jobs.active)},
                        {"last_ready", as_json(read.value().jobs.last_ready)},
                        {"latest_job", as_json(read.value().jobs.latest)}};
}

http::Outcome<nlohmann::json> TranslationJobs::start(const accounts::User& user, std::int64_t paper_id,
                                                     const std::string& mode) {
  if (mode != "ai") return http::bad_request(kBadMode);
  http::Outcome<std::string> key = paper_file_key(user.id, paper_id);
  if (!key) return std::move(key).problem();
  // The model and the plan are checked before anything is reserved or stored, so these early
  // returns have nothing to undo.
  const ai::ChatCompletions* chat = engine_.chat_client();
  const std::string model = engine_.provider_model(user);
  if (chat == nullptr || model.empty()) return http::Problem{409, kNeedsModel, {}, false};
  vmr::Result<int> priority = database_.with_connection([&](db::Connection& connection) -> vmr::Result<int> {
    vmr::Result<membership::UserPlan> plan =
        membership::plan_of_user(connection, user.id, clock_.unix_seconds());
    if (!plan) return plan.error();
    return membership::runner_priority(plan.value().plan);
  });
  if (!priority) return http::internal_error(priority.error(), "starting a translation");

  // The allowance is held before the job exists, so a user without allowance leaves no job record
  // behind. The key joins paper and second: paper 7 at second 1000 gives "translation-7-1000".
  membership::Allowance& allowance = engine_.allowance();
  http::Outcome<membership::Hold> hold = allowance.reserve(
      user, "translation-" + std::to_string(paper_id) + "-" + std::to_string(clock_.unix_seconds()),
      kJobHoldTokens);
  if (!hold) return std::move(hold).problem();
  // Undoes the hold for failures between the reservation and the creation of the run. The refund's
  // own result is discarded so that the caller still sees the original problem. Later failures go
  // through run->ended() instead.
  auto give_back = [&](http::Problem problem) {
    (void)allowance.refund(hold.value().id, "翻译未能开始，额度已退回");
    return problem;
  };
  vmr::Result<std::optional<JobRecord>> created = database_.with_connection([&](db::Connection& connection) {
    return create_job(connection, user.id, paper_id, mode, clock_.unix_seconds());
  });
  if (!created) return give_back(http::internal_error(created.error(), "creating a translation job"));
  // An empty result without an error means that the paper already has an active job, so the hold
  // just taken is returned.
  if (!created.value()) return give_back(http::Problem{409, kJobActive, {}, false});
  const JobRecord job = *created.value();

  // The directory is named after the job id and emptied first, so that files left under the same
  // id cannot be served as images of this job.
  const std::filesystem::path image_dir = root_ / std::to_string(job.id);
  std::error_code error;
  std::filesystem::remove_all(image_dir, error);
  std::filesystem::create_directories(image_dir, error);
  // Both callbacks below copy this shared pointer, which keeps the run alive after start()
  // returns. It holds references to members of this object and the end callback captures this, so
  // the object must outlive its tasks.
  auto run = std::make_shared<TranslationRun>(TranslationRun{
      database_, clock_, allowance, *chat, budget_, model, files_.path_of(user.id, key.value()), image_dir,
      user.id, paper_id, job.id, hold.value().id, false, 0, ""});
  // Checked only now because the run is needed to end the job: the record and the hold already
  // exist at this point.
  if (error) {
    std::cerr << "preparing the images of translation job " << job.id << ": " << error.message() << "\n";
    run->ended(tasks::TaskEnd{0, tasks::Ending::failed, "no image directory"});
    return http::internal_error();
  }
  const std::int64_t job_id = job.id;
  // The end callback finishes the run first and forgets the task id second, so cancel() can still
  // find the task while the run is being ended.
  tasks::Submission submitted = engine_.runner().submit(tasks::TaskRequest{
      user.id, priority.value(), [run](const tasks::CancelToken& cancel) { run->work(cancel); },
      [this, run, job_id](const tasks::TaskEnd& end) {
        run->ended(end);
        forget(job_id);
      }});
  // A refused task does no work, so the run is ended here by hand. Its failure text is set first
  // and matches the detail sent to the client.
  if (auto* refused = std::get_if<tasks::Refused>(&submitted)) {
    http::Problem problem = ai::busy_problem(refused->reason);
    run->failure = problem.detail;
    run->ended(tasks::TaskEnd{0, tasks::Ending::failed, problem.detail});
    return problem;
  }
  {
    std::lock_guard lock(mutex_);
    running_[job_id] = std::get<tasks::TaskId>(submitted);
  }
  // The record was read before submission, so the answer shows the job as it was created, even if
  // the task is already running.
  return job_json(job, false, false);
}

// Called from the runner's end callback, hence the lock. Erasing an id that is not in the map does
// nothing.
void TranslationJobs::forget(std::int64_t job_id) {
  std::lock_guard lock(mutex_);
  running_.erase(job_id);
}

// Applies the same resume rule as state(), but to one job, and passes true as the last argument of
// job_json() where the other callers pass false.
http::Outcome<nlohmann::json> TranslationJobs::job(const accounts::User& user, std::int64_t paper_id,
                                                   std::int64_t job_id) {
  struct Read {
    std::optional<JobRecord> job;
    bool verified = false;
  };
  vmr::Result<Read> read = database_.with_connection([&](db::Connection& connection) -> vmr::Result<Read> {
    vmr::Result<std::optional<JobRecord>> job = find_job(connection, user.id, paper_id, job_id);
    if (!job) return job.error();
    vmr::Result<bool> verified = has_verified(connection, user.id, paper_id);
    if (!verified) return verified.error();
    return Read{std::move(job).value(), verified.value()};
  });
  if (!read) return http::internal_error(read.error(), "reading a translation job");
  if (!read.value().job) return job_not_found();
  const JobRecord& found = *read.value().job;
  const bool resume = read.value().verified && !found.active() && found.status != "ready";
  return job_json(found, resume, true);
}

http::Outcome<nlohmann::json> TranslationJobs::cancel(const accounts::User& user, std::int64_t paper_id,
                                                      std::int64_t job_id) {
  vmr::Result<std::optional<JobRecord>> found = database_.with_connection(
      [&](db::Connection& connection) { return find_job(connection, user.id, paper_id, job_id); });
  if (!found) return http::internal_error(found.error(), "reading a translation job");
  if (!found.value()) return job_not_found();
  // The database is marked before the runner is told, so the request to stop is recorded even when
  // running_ has no task for this job.
  if (found.value()->active()) {
    vmr::Result<bool> marked = mark_cancelling(database_, job_id, clock_.unix_seconds());
    if (!marked) return http::internal_error(marked.error(), "stopping a translation job");
    // The id is copied out under the lock and the runner is called without it, because forget()
    // takes the same non-recursive mutex from the end callback.
    std::optional<tasks::TaskId> task;
    {
      std::lock_guard lock(mutex_);
      if (auto at = running_.find(job_id); at != running_.end()) task = at->second;
    }
    if (task) engine_.runner().cancel(*task);
  }
  // Reads the job again rather than reusing the record from above, so the answer includes the mark
  // and any end reached meanwhile.
  return job(user, paper_id, job_id);
}

// The name is checked before any lookup or path is made from it. Images are handed out only once
// the job is ready, so a half-finished set is not visible.
http::Outcome<std::filesystem::path> TranslationJobs::asset(const accounts::User& user, std::int64_t paper_id,
                                                            std::int64_t job_id, const std::string& name) {
  if (!is_asset_name(name)) return http::Problem{404, kAssetNotFound, {}, false};
  vmr::Result<std::optional<JobRecord>> found = database_.with_connection(
      [&](db::Connection& connection) { return find_job(connection, user.id, paper_id, job_id); });
  if (!found) return http::internal_error(found.error(), "reading a translation job");
  if (!found.value() || found.value()->status != "ready") return job_not_found();
  const std::filesystem::path path = root_ / std::to_string(job_id) / name;
  // symlink_status does not follow links, so a symbolic link is refused like a directory. A
  // missing file or a failed check also ends in 404, which is why error is not read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
    return http::Problem{404, kAssetNotFound, {}, false};
  return path;
}

// Names no user or job and does not consult running_, so it must run before start() has created
// jobs in this process.
vmr::Result<int> TranslationJobs::interrupt_abandoned() {
  return interrupt_active_jobs(database_, clock_.unix_seconds());
}

}  // namespace vmr::service::translation
