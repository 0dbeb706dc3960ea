/*
 * Stores ledger entries, reads them back page by page and turns them into JSON. append_entry()
 * works on the caller's connection and opens no transaction, so an entry is committed or dropped
 * with the change it records. list_entries() pages by id: the `next_before_id` of one page is the
 * `before_id` of the next, so entries added at the top meanwhile do not shift later pages.
 */
#include "membership/ledger.h"

#include <cmath>

#include "common/clock.h"
#include "db/query.h"

namespace vmr::service::membership {

// `entry.id` is not written; the database assigns it. Callers pass 0 there.
vmr::Status append_entry(db::Connection& connection, const LedgerEntry& entry) {
  vmr::Result<db::Statement> insert = connection.prepare(
      "INSERT INTO membership_ledger (user_id, created_at, kind, cycle_id, units_delta, frozen_delta_units, "
      "cycle_granted_units, task_id, reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!insert) return insert.error();
  db::Statement& statement = insert.value();
  statement.bind(1, entry.user_id).bind(2, entry.created_at).bind(3, entry.kind);
  if (entry.cycle_id) {
    statement.bind(4, *entry.cycle_id);
  } else {
    statement.bind(4, std::nullopt);
  }
  statement.bind(5, entry.units_delta).bind(6, entry.frozen_delta_units);
  if (entry.cycle_granted_units) {
    statement.bind(7, *entry.cycle_granted_units);
  } else {
    statement.bind(7, std::nullopt);
  }
  // An empty task id is stored as null, and COALESCE in list_entries() turns it back into an empty
  // string.
  if (entry.task_id.empty()) {
    statement.bind(8, std::nullopt);
  } else {
    statement.bind(8, entry.task_id);
  }
  statement.bind(9, entry.reason);
  return statement.run();
}

vmr::Result<LedgerPage> list_entries(db::Connection& connection, std::int64_t user_id, int limit,
                                     std::optional<std::int64_t> before_id) {
  // Asks for one row more than `limit` to learn whether older entries remain, without a second
  // query. The cast comes before the addition so that the largest int does not overflow.
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection,
      "SELECT id, created_at, kind, cycle_id, units_delta, frozen_delta_units, cycle_granted_units, "
      "COALESCE(task_id, ''), reason FROM membership_ledger WHERE user_id = ?1 AND id < ?2 ORDER BY id DESC "
      "LIMIT ?3",
      user_id, before_id.value_or(INT64_MAX), static_cast<std::int64_t>(limit) + 1);
  if (!query) return query.error();
  LedgerPage page;
  db::Statement& row = query.value();
  while (true) {
    vmr::Result<bool> next = row.step();
    if (!next) return next.error();
    if (!next.value()) break;
    LedgerEntry entry;
    entry.id = row.integer(0);
    entry.user_id = user_id;
    entry.created_at = row.integer(1);
    entry.kind = row.text(2);
    if (!row.is_null(3)) entry.cycle_id = row.integer(3);
    entry.units_delta = row.integer(4);
    entry.frozen_delta_units = row.integer(5);
    if (!row.is_null(6)) entry.cycle_granted_units = row.integer(6);
    entry.task_id = row.text(7);
    entry.reason = row.text(8);
    page.items.push_back(std::move(entry));
  }
  // With a limit of 20 and 21 rows read, the extra row is dropped and the 20th id becomes the
  // cursor; the next page asks for smaller ids and so starts with the dropped row. `limit` must be
  // at least 1, so that an item is left for back().
  if (page.items.size() > static_cast<std::size_t>(limit)) {
    page.items.pop_back();
    page.next_before_id = page.items.back().id;
  }
  return page;
}

// Optional fields start as null and are filled in below, so the record has the same keys for every
// entry.
nlohmann::json to_json(const LedgerEntry& entry) {
  nlohmann::json value = {{"id", entry.id},
                          {"created_at", common::iso_utc(entry.created_at)},
                          {"kind", entry.kind},
                          {"relative_delta_percent", nullptr},
                          {"units_delta", entry.units_delta},
                          {"cycle_granted_units", nullptr},
                          {"frozen_delta_units", entry.frozen_delta_units},
                          {"task_id", nullptr},
                          {"order_id", nullptr},
                          {"cycle_id", nullptr},
                          {"admin_user_id", nullptr},
                          {"reason", entry.reason}};
  if (entry.cycle_granted_units) {
    value["cycle_granted_units"] = *entry.cycle_granted_units;
    // The share of the cycle's grant, to two decimals: -250 of 3000 units gives -8.33. It stays
    // null when the grant is 0, which cannot be divided by, and when the balance did not change,
    // as for a reserve entry.
    if (*entry.cycle_granted_units > 0 && entry.units_delta != 0) {
      double percent =
          100.0 * static_cast<double>(entry.units_delta) / static_cast<double>(*entry.cycle_granted_units);
      value["relative_delta_percent"] = std::round(percent * 100.0) / 100.0;
    }
  }
  if (entry.cycle_id) value["cycle_id"] = *entry.cycle_id;
  if (!entry.task_id.empty()) value["task_id"] = entry.task_id;
  return value;
}

}  // namespace vmr::service::membership
