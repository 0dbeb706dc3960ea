/*
 * Reads a user's list version and turns it into an entity tag, then tests a request's
 * If-None-Match value against such a tag.
 */
#include "library/list_version.h"

#include "common/trim.h"
#include "db/query.h"

namespace vmr::service::library {
namespace {

constexpr std::string_view kVersion = "SELECT version FROM library_versions WHERE user_id = ?1";

std::string_view without_weak_prefix(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

}  // namespace

vmr::Result<std::int64_t> list_version(db::Connection& connection, std::int64_t user_id) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kVersion, user_id);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  // No row means no version was ever recorded for this user, which counts as 0 and not as an
  // error.
  return row.value() ? statement.value().integer(0) : std::int64_t{0};
}

std::string list_etag(std::int64_t user_id, std::int64_t version) {
  return "W/\"" + std::to_string(user_id) + "-" + std::to_string(version) + "\"";
}

// Compares entry by entry with any W/ dropped on both sides: for the tag W/"7-3", the value "7-2",
// "7-3" matches on its second entry. An empty value matches nothing.
bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  std::string_view wanted = without_weak_prefix(etag);
  while (!if_none_match.empty()) {
    std::size_t comma = if_none_match.find(',');
    std::string_view entry = common::trim_blanks(if_none_match.substr(0, comma));
    if_none_match = comma == std::string_view::npos ? std::string_view{} : if_none_match.substr(comma + 1);
    if (entry == "*" || without_weak_prefix(entry) == wanted) return true;
  }
  return false;
}

}  // namespace vmr::service::library
