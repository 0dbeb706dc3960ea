/*
 * Runs rename jobs whose whole state lives in the database. start() checks a request, stores the
 * batch with its papers and hands the id to queue(); the runner then calls run_batch(), which
 * calls run_item() until no paper is left without an outcome. get() and paper_ids() read the
 * stored rows and do not talk to the running job. Errors that stop a job end in fail(), while a
 * paper that cannot be renamed just gets a failed outcome and the job moves on.
 */
#include "imports/rename_batches.h"

#include <cstdio>
#include <limits>
#include <set>
#include <variant>

#include "db/transaction.h"
#include "imports/metadata_check.h"
#include "library/in_transaction.h"
#include "library/paper_store.h"
#include "library/papers.h"

namespace vmr::service::imports {
namespace {

constexpr const char* kStorageFailure = "改名任务因存储错误中断，请重试";

// One job at a time, in the order they were started. Every queued job is already stored, so the
// queue holds no more than their ids and is not capped: a refused job would sit pending until the
// next start.
constexpr tasks::RunnerLimits kRunnerLimits{1, 1, std::numeric_limits<std::size_t>::max(),
                                            std::numeric_limits<std::size_t>::max()};

http::Problem batch_not_found() { return http::Problem{404, kBatchNotFound, {}, false}; }

nlohmann::json item_json(const BatchItem& item) {
  return {{"paper_id", item.paper_id},
          {"original_name", item.original_name},
          {"new_name", item.new_name},
          {"year", item.year},
          {"source", item.source}};
}

// The name unique in the group: `name`, else "name (2).pdf", "name (3).pdf", ...
std::string unique_name(const std::string& name, const std::vector<std::string>& taken) {
  // Names are compared by name_key(), not as written. Numbering starts at 2 because the plain name
  // counts as the first: with "a.pdf" and "a (2).pdf" taken, "a.pdf" becomes "a (3).pdf".
  std::set<std::string> keys;
  for (const std::string& other : taken) keys.insert(name_key(other));
  if (!keys.contains(name_key(name))) return name;
  for (int number = 2;; ++number) {
    std::string candidate = numbered_name(name, number);
    if (!keys.contains(name_key(candidate))) return candidate;
  }
}

// The values a pattern can draw on. Of several authors the first one's family name is used, and a
// missing journal or title becomes an empty string; compose_file_name() then decides whether a
// name can be made from them.
NameValues values_of(const library::Paper& paper, const std::string& lang,
                     const library::TitleTranslator& translator) {
  NameValues values;
  if (!paper.authors.empty()) values.author = family_name(paper.authors.front());
  values.journal = paper.journal.value_or("");
  values.title = paper.title.value_or("");
  if (lang == "zh" && !values.title.empty()) {
    std::string chinese = translator.translate(values.title);
    // An empty translation leaves the original title in place, so a translator without an answer
    // does not cost the paper its title.
    if (!chinese.empty()) values.title = std::move(chinese);
  }
  if (paper.year) values.year = std::to_string(*paper.year);
  return values;
}

}  // namespace

RenameBatches::RenameBatches(db::Database& database, const common::Clock& clock, library::Library& library,
                             RenameSettings settings)
    : database_(database), clock_(clock), library_(library), runner_(kRunnerLimits) {
  // Must come before the jobs are queued below: a job may start on the runner as soon as it is
  // submitted, and run_item() reads crossref_.
  if (settings.crossref_url) {
    crossref_ = std::make_unique<CrossrefClient>(*settings.crossref_url, settings.crossref_timeout);
  }
  vmr::Result<std::vector<BatchOwner>> unfinished =
      database_.with_connection([](db::Connection& connection) { return unfinished_batches(connection); });
  // A failed read does not keep the service from starting. The unfinished batches stay stored as
  // they are, and new ones can still be started.
  if (!unfinished) {
    std::fprintf(stderr, "warning: unfinished rename batches cannot be read: %s\n",
                 unfinished.error().message.c_str());
    return;
  }
  for (const BatchOwner& batch : unfinished.value()) queue(batch.id, batch.user_id);
}

// The task captures the id and not the record, so a batch just created and one left by an earlier
// run take the same path: run_batch() reads the record when its turn comes. A refused submission
// is logged and not reported to the caller, since the stored batch is picked up by the constructor
// at the next start.
void RenameBatches::queue(std::int64_t id, std::int64_t user_id) {
  tasks::Submission submitted = runner_.submit(
      tasks::TaskRequest{user_id, 0, [this, id](const tasks::CancelToken& cancel) { run_batch(id, cancel); },
                         [this, id](const tasks::TaskEnd& end) {
                           // A cancelled or abandoned job is resumed at the next start.
                           if (end.ending == tasks::Ending::failed) fail(id, end.error);
                         }});
  if (std::holds_alternative<tasks::Refused>(submitted)) {
    std::fprintf(stderr, "warning: rename batch %lld waits for the next start\n", static_cast<long long>(id));
  }
}

// Reached from run_batch() for errors it is handed, and from the runner when the task itself ends
// as failed. If the status cannot be written either, the batch keeps its earlier status and the
// log holds the only trace.
void RenameBatches::fail(std::int64_t id, const std::string& reason) {
  std::fprintf(stderr, "warning: rename batch %lld stopped: %s\n", static_cast<long long>(id),
               reason.c_str());
  vmr::Status marked = database_.with_connection([&](db::Connection& connection) {
    return set_batch_status(connection, id, "error", std::string(kStorageFailure));
  });
  if (!marked) {
    std::fprintf(stderr, "warning: rename batch %lld cannot be marked failed\n", static_cast<long long>(id));
  }
}

// The checks run from the group through the pattern and language to the id list, and the first
// that fails gives the answer. Nothing is stored until they have passed.
http::Outcome<nlohmann::json> RenameBatches::start(std::int64_t user_id, std::int64_t group_id,
                                                   const RenameRequest& request) {
  if (http::Outcome<library::Group> group = library_.groups().find(user_id, group_id); !group) {
    return std::move(group).problem();
  }
  http::Outcome<NamingPattern> pattern = parse_pattern(request.filename_pattern);
  if (!pattern) return std::move(pattern).problem();
  if (request.lang != "en" && request.lang != "zh") return http::bad_request("lang 只能是 en 或 zh");
  if (request.paper_ids.empty()) return http::bad_request("请至少选择一篇文献");
  // The limit applies to the list as sent, before repeated ids are removed.
  if (request.paper_ids.size() > kMaxBatchPapers) {
    return http::bad_request("一次最多改名 " + std::to_string(kMaxBatchPapers) + " 篇文献");
  }
  // In ascending id order: the outcome of the n-th paper is the n-th item, and a client that keeps
  // the ids it sent can tell which papers to try again.
  std::set<std::int64_t> unique(request.paper_ids.begin(), request.paper_ids.end());
  // A request for 7, 3, 7 becomes 3, 7: two items, with paper 3 first.
  std::vector<std::int64_t> ids(unique.begin(), unique.end());
  BatchRecord batch;
  batch.user_id = user_id;
  batch.group_id = group_id;
  batch.pattern = request.filename_pattern;
  batch.lang = request.lang;
  batch.use_crossref = request.use_crossref;
  // The papers are looked up in the same transaction that inserts the batch, so none can disappear
  // between the check and the insert. One paper that is not found refuses the whole request before
  // the batch is written.
  http::Outcome<std::int64_t> created = library::in_transaction<std::int64_t>(
      database_, "starting a rename batch", [&](db::Connection& connection) -> http::Outcome<std::int64_t> {
        for (std::int64_t id : ids) {
          vmr::Result<std::optional<library::StoredPaper>> paper =
              library::find_paper(connection, user_id, id);
          if (!paper) return http::internal_error(paper.error(), "starting a rename batch");
          if (!paper.value()) return http::Problem{404, library::kPaperNotFound, {}, false};
        }
        vmr::Result<std::int64_t> id = insert_batch(connection, batch, ids, clock_.unix_seconds());
        if (!id) return http::internal_error(id.error(), "starting a rename batch");
        return id.value();
      });
  if (!created) return std::move(created).problem();
  // Queued after the transaction has ended, because the job reads the batch through the database
  // and could otherwise run before the row is there.
  queue(created.value(), user_id);
  // Read back from the database, so the answer may already show the job as running or with papers
  // done.
  return get(user_id, created.value());
}

// Batch and items are read within one hold of the connection, so the job cannot record a paper
// between the two queries and leave `processed` out of step with `items`.
http::Outcome<nlohmann::json> RenameBatches::get(std::int64_t user_id, std::int64_t id) {
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<nlohmann::json> {
    vmr::Result<std::optional<BatchRecord>> batch = find_batch(connection, id, user_id);
    if (!batch) return http::internal_error(batch.error(), "reading a rename batch");
    if (!batch.value()) return batch_not_found();
    vmr::Result<std::vector<BatchItem>> items = batch_items(connection, id);
    if (!items) return http::internal_error(items.error(), "reading a rename batch");
    const BatchRecord& record = *batch.value();
    nlohmann::json done = nlohmann::json::array();
    for (const BatchItem& item : items.value()) {
      if (item.done) done.push_back(item_json(item));
    }
    // `items` holds finished papers alone and can be shorter than `file_count` while the job runs.
    // `error` is JSON null when none is recorded.
    return nlohmann::json{{"id", record.id},
                          {"group_id", record.group_id},
                          {"status", record.status},
                          {"file_count", record.file_count},
                          {"processed", record.processed},
                          {"items", std::move(done)},
                          {"error", record.error ? nlohmann::json(*record.error) : nlohmann::json()}};
  });
}

// Unlike the items of get(), these include papers that have no outcome yet.
http::Outcome<std::vector<std::int64_t>> RenameBatches::paper_ids(std::int64_t user_id, std::int64_t id) {
  return database_.with_connection(
      [&](db::Connection& connection) -> http::Outcome<std::vector<std::int64_t>> {
        vmr::Result<std::optional<BatchRecord>> batch = find_batch(connection, id, user_id);
        if (!batch) return http::internal_error(batch.error(), "reading a rename batch");
        if (!batch.value()) return batch_not_found();
        vmr::Result<std::vector<BatchItem>> items = batch_items(connection, id);
        if (!items) return http::internal_error(items.error(), "reading a rename batch");
        std::vector<std::int64_t> ids;
        for (const BatchItem& item : items.value()) ids.push_back(item.paper_id);
        return ids;
      });
}

// Works the same for a new and a resumed batch: it keeps no position of its own, and run_item()
// asks the database for the next paper each time.
void RenameBatches::run_batch(std::int64_t id, const tasks::CancelToken& cancel) {
  vmr::Result<std::optional<BatchRecord>> batch = database_.with_connection([&](db::Connection& connection) {
    vmr::Status running = set_batch_status(connection, id, "running");
    if (!running) return vmr::Result<std::optional<BatchRecord>>(running.error());
    // No user is given here: the job works for whoever owns the batch, and the owner's id is then
    // taken from the record.
    return find_batch(connection, id, std::nullopt);
  });
  if (!batch) return fail(id, batch.error().message);
  // The batch is gone, so there is no status left to set.
  if (!batch.value()) return;
  // The batch stores the pattern as text, so it is parsed again here, though start() has already
  // accepted it once.
  http::Outcome<NamingPattern> pattern = parse_pattern(batch.value()->pattern);
  if (!pattern) return fail(id, "its pattern no longer reads");
  for (;;) {
    if (cancel.cancelled()) return;  // left running: resumed at the next start
    vmr::Result<bool> more = run_item(*batch.value(), pattern.value());
    if (!more) return fail(id, more.error().message);
    if (!more.value()) break;
  }
  // If the service stops between the last paper and this update, the resumed job finds no next
  // paper at once and comes straight here.
  vmr::Status done = database_.with_connection(
      [&](db::Connection& connection) { return set_batch_status(connection, id, "done"); });
  if (!done) fail(id, done.error().message);
}

// Each path that returns true has recorded an outcome for the paper first. Without that,
// next_item() would hand out the same paper again and the loop in run_batch() would not end.
// Errors are returned for failures of the database; a deleted paper or an impossible name is an
// outcome, not an error.
vmr::Result<bool> RenameBatches::run_item(const BatchRecord& batch, const NamingPattern& pattern) {
  vmr::Result<std::optional<BatchItem>> next =
      database_.with_connection([&](db::Connection& connection) { return next_item(connection, batch.id); });
  if (!next) return next.error();
  if (!next.value()) return false;
  BatchItem item = *next.value();
  vmr::Result<std::optional<library::StoredPaper>> stored =
      database_.with_connection([&](db::Connection& connection) {
        return library::find_paper(connection, batch.user_id, item.paper_id);
      });
  if (!stored) return stored.error();
  if (!stored.value()) {
    item.source = "失败：文献已被删除";
    vmr::Status recorded = database_.with_connection(
        [&](db::Connection& connection) { return record_item(connection, batch.id, item); });
    if (!recorded) return recorded.error();
    return true;
  }
  // Crossref is asked outside the database lock: a slow answer holds up no one else.
  library::Paper paper = checked_metadata(stored.value()->paper, batch.use_crossref, crossref_.get());
  // The name as it is now, which may differ from the one the paper had when the batch was started.
  item.original_name = paper.filename;
  if (paper.year) item.year = std::to_string(*paper.year);
  // A title translation, if wanted, also happens here, before the connection is taken again. A
  // missing name is dealt with inside the transaction below, since it needs an outcome too.
  std::optional<std::string> name =
      compose_file_name(pattern, values_of(paper, batch.lang, library_.translator()));
  // The new file name and the outcome are committed together, so a stop leaves either both or
  // neither and a resumed job does not rename a paper twice. Reading the taken names in the same
  // transaction keeps another writer from claiming the chosen name in between. The early returns
  // leave without commit().
  vmr::Status written = database_.with_connection([&](db::Connection& connection) -> vmr::Status {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return transaction.error();
    if (!name) {
      // The paper itself is not written in this case, so metadata found at Crossref is not saved
      // with it either.
      item.new_name = item.original_name;
      item.source = "失败：未能从 PDF 识别出命名规则所需的信息";
    } else {
      vmr::Result<std::vector<std::string>> taken =
          group_file_names(connection, batch.user_id, paper.group_id, paper.id);
      if (!taken) return taken.error();
      paper.filename = unique_name(*name, taken.value());
      item.new_name = paper.filename;
      item.source = paper.source.value_or(library::kSourcePdfMetadata);
      if (vmr::Status saved = write_renamed_paper(connection, batch.user_id, paper); !saved) return saved;
    }
    if (vmr::Status recorded = record_item(connection, batch.id, item); !recorded) return recorded;
    return transaction.value().commit();
  });
  if (!written) return written.error();
  return true;
}

}  // namespace vmr::service::imports
