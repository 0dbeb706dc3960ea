/*
 * Keeps translation jobs and reusable block translations in two SQLite tables. A job moves from
 * 'queued' to 'processing' with its first progress report, perhaps to 'cancelling' on a stop
 * request, and then to an end status. The conditions in the UPDATE statements enforce this order,
 * so a late report or a second ending changes no row. Block translations are found by user, paper,
 * target language and source hash, which lets a later job pick them up. Functions taking a
 * Connection work on the caller's; those taking a Database borrow one per call.
 */
#include "translation/job_store.h"

#include <sqlite3.h>

#include <cstdio>

#include "common/clock.h"
#include "db/query.h"
#include "db/transaction.h"

namespace vmr::service::translation {
namespace {

// read_job reads these columns by position, so a change in order or number here must be made there
// too.
constexpr const char* kJobColumns =
    "id, user_id, paper_id, mode, target_language, status, stage, current, total, reused_blocks, error, "
    "manifest, created_at, updated_at, finished_at";
// The same three statuses are spelled out in set_progress, finish_job and JobRecord::active(); a
// new active status has to be added to each.
constexpr const char* kActive = "('queued', 'processing', 'cancelling')";

// A NULL manifest or finish time becomes an empty optional, which keeps "not there" apart from an
// empty text or a zero time.
JobRecord read_job(const db::Statement& row) {
  JobRecord job;
  job.id = row.integer(0);
  job.user_id = row.integer(1);
  job.paper_id = row.integer(2);
  job.mode = row.text(3);
  job.target_language = row.text(4);
  job.status = row.text(5);
  job.stage = row.text(6);
  job.current = row.integer(7);
  job.total = row.integer(8);
  job.reused_blocks = row.integer(9);
  job.error = row.text(10);
  if (!row.is_null(11)) job.manifest = row.text(11);
  job.created_at = row.integer(12);
  job.updated_at = row.integer(13);
  if (!row.is_null(14)) job.finished_at = row.integer(14);
  return job;
}

// `where` is pasted into the SQL, so it must be fixed text, with values passed as bound
// parameters. Only the first row is returned; a condition that can match several needs an ORDER BY
// to decide which. No match is an empty optional, not an error.
template <class... Values>
vmr::Result<std::optional<JobRecord>> one_job(db::Connection& connection, const std::string& where,
                                              const Values&... values) {
  vmr::Result<std::vector<JobRecord>> rows = db::read_rows(
      db::prepare_bound(connection,
                        std::string("SELECT ") + kJobColumns + " FROM translation_jobs WHERE " + where,
                        values...),
      read_job);
  if (!rows) return rows.error();
  if (rows.value().empty()) return std::optional<JobRecord>{};
  return std::optional<JobRecord>(std::move(rows.value().front()));
}

// For single statements that need nothing but success or failure. An UPDATE or DELETE that matches
// no row is a success too.
vmr::Status run(db::Database& database, std::string_view sql, const auto&... values) {
  return database.with_connection(
      [&](db::Connection& connection) { return db::run_sql(connection, sql, values...); });
}

}  // namespace

// The check for an active job and the insert share one transaction, so both belong to the same
// unit of work. The check ignores the mode: an active job in one mode also blocks a new one in
// another.
vmr::Result<std::optional<JobRecord>> create_job(db::Connection& connection, std::int64_t user_id,
                                                 std::int64_t paper_id, const std::string& mode,
                                                 std::int64_t now) {
  vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
  if (!transaction) return transaction.error();
  vmr::Result<std::optional<JobRecord>> active = one_job(
      connection, std::string("user_id = ?1 AND paper_id = ?2 AND status IN ") + kActive, user_id, paper_id);
  if (!active) return active.error();
  if (active.value()) return std::optional<JobRecord>{};
  // Status, stage and counters are not named here and come from the table's defaults.
  vmr::Status inserted =
      db::run_sql(connection,
                  "INSERT INTO translation_jobs (user_id, paper_id, mode, created_at, updated_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?4)",
                  user_id, paper_id, mode, now);
  if (!inserted) return inserted.error();
  // SQLite keeps this id per connection, so it has to be read before anything else is inserted on
  // the same one.
  const std::int64_t id = sqlite3_last_insert_rowid(connection.handle());
  if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
  // Reads the row back so that the record holds the defaults the table filled in.
  return one_job(connection, "id = ?1", id);
}

// The user and paper are part of the condition, so another user's job id gives the same empty
// result as an unknown one.
vmr::Result<std::optional<JobRecord>> find_job(db::Connection& connection, std::int64_t user_id,
                                               std::int64_t paper_id, std::int64_t job_id) {
  return one_job(connection, "id = ?1 AND user_id = ?2 AND paper_id = ?3", job_id, user_id, paper_id);
}

// The active job is looked up in any mode, matching the rule in create_job, while the other two
// are limited to `mode`. If jobs 5, 6 and 7 of one mode are ready, failed and processing, then
// `active` and `latest` are both 7 and `last_ready` is 5. A field stays empty when nothing
// matches.
vmr::Result<DocumentJobs> document_jobs(db::Connection& connection, std::int64_t user_id,
                                        std::int64_t paper_id, const std::string& mode) {
  DocumentJobs jobs;
  vmr::Result<std::optional<JobRecord>> active = one_job(
      connection,
      std::string("user_id = ?1 AND paper_id = ?2 AND status IN ") + kActive + " ORDER BY id DESC LIMIT 1",
      user_id, paper_id);
  if (!active) return active.error();
  jobs.active = std::move(active.value());
  vmr::Result<std::optional<JobRecord>> ready =
      one_job(connection,
              "user_id = ?1 AND paper_id = ?2 AND mode = ?3 AND status = 'ready' ORDER BY id DESC LIMIT 1",
              user_id, paper_id, mode);
  if (!ready) return ready.error();
  jobs.last_ready = std::move(ready.value());
  vmr::Result<std::optional<JobRecord>> latest =
      one_job(connection, "user_id = ?1 AND paper_id = ?2 AND mode = ?3 ORDER BY id DESC LIMIT 1", user_id,
              paper_id, mode);
  if (!latest) return latest.error();
  jobs.latest = std::move(latest.value());
  return jobs;
}

// The CASE changes only 'queued', so a progress report arriving after a stop request does not turn
// 'cancelling' back into 'processing'.
vmr::Status set_progress(db::Database& database, std::int64_t job_id, const std::string& stage,
                         std::int64_t current, std::int64_t total, std::int64_t now) {
  return run(database,
             "UPDATE translation_jobs SET stage = ?2, current = ?3, total = ?4, updated_at = ?5, "
             "status = CASE status WHEN 'queued' THEN 'processing' ELSE status END "
             "WHERE id = ?1 AND status IN ('queued', 'processing', 'cancelling')",
             job_id, stage, current, total, now);
}

// Leaves status, stage and counters alone, and has no condition on the status.
vmr::Status set_job_details(db::Database& database, std::int64_t job_id, const std::string& target_language,
                            std::int64_t reused_blocks, std::int64_t now) {
  return run(
      database,
      "UPDATE translation_jobs SET target_language = ?2, reused_blocks = ?3, updated_at = ?4 WHERE id = ?1",
      job_id, target_language, reused_blocks, now);
}

// A job already 'cancelling' is not matched, so a repeated stop request returns false as well.
vmr::Result<bool> mark_cancelling(db::Database& database, std::int64_t job_id, std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<bool> {
    vmr::Status updated = db::run_sql(connection,
                                      "UPDATE translation_jobs SET status = 'cancelling', updated_at = ?2 "
                                      "WHERE id = ?1 AND status IN ('queued', 'processing')",
                                      job_id, now);
    if (!updated) return updated.error();
    // Counts the rows of the latest statement on this connection, so it must be read here, before
    // the connection is given back.
    return sqlite3_changes(connection.handle()) > 0;
  });
}

// The first ending wins: once the status is no longer active, a further call changes nothing and
// still succeeds. A ready job gets the stage 'done'; otherwise the stage stays where the work
// stopped, for example 'translating'.
vmr::Status finish_job(db::Database& database, std::int64_t job_id, const std::string& status,
                       const std::string& error, const std::optional<std::string>& manifest,
                       std::int64_t now) {
  return run(database,
             "UPDATE translation_jobs SET status = ?2, error = ?3, manifest = ?4, updated_at = ?5, "
             "finished_at = ?5, "
             "stage = CASE ?2 WHEN 'ready' THEN 'done' ELSE stage END "
             "WHERE id = ?1 AND status IN ('queued', 'processing', 'cancelling')",
             job_id, status, error, manifest, now);
}

// Takes in jobs of every mode. The strict comparison leaves out `job_id` itself and jobs created
// after it.
vmr::Result<std::vector<std::int64_t>> earlier_jobs(db::Database& database, std::int64_t user_id,
                                                    std::int64_t paper_id, std::int64_t job_id) {
  return database.with_connection([&](db::Connection& connection) {
    return db::read_rows(
        db::prepare_bound(connection,
                          "SELECT id FROM translation_jobs WHERE user_id = ?1 AND paper_id = ?2 "
                          "AND id < ?3",
                          user_id, paper_id, job_id),
        [](const db::Statement& row) { return row.integer(0); });
  });
}

// Ends all active rows without asking whether a job is still running, so it must be called before
// new work starts. Stage and counters keep their last values; the result is the number of jobs
// changed.
vmr::Result<int> interrupt_active_jobs(db::Database& database, std::int64_t now) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<int> {
    vmr::Status updated = db::run_sql(
        connection,
        std::string("UPDATE translation_jobs SET status = 'interrupted', updated_at = ?1, finished_at = ?1 "
                    "WHERE status IN ") +
            kActive,
        now);
    if (!updated) return updated.error();
    return sqlite3_changes(connection.handle());
  });
}

// The target language is part of the key, so a paper whose target changes finds none of the
// translations stored for the earlier one.
vmr::Result<std::optional<std::string>> find_verified(db::Database& database, std::int64_t user_id,
                                                      std::int64_t paper_id, const std::string& target,
                                                      const std::string& source_hash) {
  return database.with_connection([&](db::Connection& connection) -> vmr::Result<std::optional<std::string>> {
    vmr::Result<std::vector<std::string>> rows = db::read_rows(
        db::prepare_bound(
            connection,
            "SELECT translated FROM translation_verified_blocks WHERE user_id = ?1 AND paper_id = ?2 "
            "AND target_language = ?3 AND source_hash = ?4",
            user_id, paper_id, target, source_hash),
        [](const db::Statement& row) { return row.text(0); });
    if (!rows) return rows.error();
    if (rows.value().empty()) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(rows.value().front()));
  });
}

// OR REPLACE lets a new translation take the place of a row it conflicts with instead of failing,
// as when the same text occurs twice in a paper.
vmr::Status save_verified(db::Database& database, std::int64_t user_id, std::int64_t paper_id,
                          const std::string& target, const std::string& source_hash,
                          const std::string& translated, std::int64_t now) {
  return run(database,
             "INSERT OR REPLACE INTO translation_verified_blocks "
             "(user_id, paper_id, target_language, source_hash, translated, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             user_id, paper_id, target, source_hash, translated, now);
}

// Deletes the paper's rows for every target language, not only the one just finished.
vmr::Status forget_verified(db::Database& database, std::int64_t user_id, std::int64_t paper_id) {
  return run(database, "DELETE FROM translation_verified_blocks WHERE user_id = ?1 AND paper_id = ?2",
             user_id, paper_id);
}

// Tells only whether something is stored, in whatever target language; LIMIT 1 ends the search at
// the first row.
vmr::Result<bool> has_verified(db::Connection& connection, std::int64_t user_id, std::int64_t paper_id) {
  vmr::Result<std::vector<std::int64_t>> rows = db::read_rows(
      db::prepare_bound(
          connection,
          "SELECT 1 FROM translation_verified_blocks WHERE user_id = ?1 AND paper_id = ?2 LIMIT 1", user_id,
          paper_id),
      [](const db::Statement& row) { return row.integer(0); });
  if (!rows) return rows.error();
  return !rows.value().empty();
}

// The result is a stored key: any change to the constants, the byte order or the format makes
// existing rows impossible to find. For example, "a" gives af63dc4c8601ec8c, and an empty text
// gives the starting value, cbf29ce484222325.
std::string source_hash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed,
    // changing the upper bits and making the hash depend on the platform.
    hash ^= static_cast<unsigned char>(c);
    // Unsigned overflow is well defined and wraps modulo 2^64, which the algorithm counts on.
    hash *= 1099511628211ull;
  }
  // Room for 16 hex digits and the closing zero; the format pads with leading zeros, so every hash
  // has the same length.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// Times go out as ISO text in UTC, with null for a job that has not ended. The user id is not part
// of the record.
nlohmann::json job_json(const JobRecord& job, bool resume_available, bool with_manifest) {
  nlohmann::json out{{"id", job.id},
                     {"paper_id", job.paper_id},
                     {"mode", job.mode},
                     {"status", job.status},
                     {"stage", job.stage},
                     {"current", job.current},
                     {"total", job.total},
                     {"reused_blocks", job.reused_blocks},
                     {"error", job.error},
                     {"resume_available", resume_available},
                     {"target_language", job.target_language},
                     {"created_at", common::iso_utc(job.created_at)},
                     {"updated_at", common::iso_utc(job.updated_at)},
                     {"finished_at", job.finished_at ? nlohmann::json(common::iso_utc(*job.finished_at))
                                                     : nlohmann::json(nullptr)}};
  // The manifest is stored as text and parsed again so that it is nested as JSON rather than as a
  // quoted string. If it does not parse, the key is left out and the rest of the record is still
  // returned.
  if (with_manifest && job.manifest) {
    nlohmann::json manifest = nlohmann::json::parse(*job.manifest, nullptr, false);
    if (!manifest.is_discarded()) out["manifest"] = std::move(manifest);
  }
  return out;
}

}  // namespace vmr::service::translation
