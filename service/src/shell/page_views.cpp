/*
 * Counts page views per UTC day and path, and sums them up. A path should go through page_key,
 * which strips the query and merges variants of one page, then counts_as_page_view, before
 * record_page_view stores it; referer_path supplies the raw path when all there is to go on is a
 * referrer. Storing limits the number of distinct paths in a day, so that varied paths cannot grow
 * the table without bound.
 */
#include "shell/page_views.h"

#include <algorithm>

#include "common/clock.h"
#include "db/query.h"
#include "db/transaction.h"
#include "shell/text.h"

namespace vmr::service::shell {
namespace {

constexpr std::string_view kFindPath = "SELECT 1 FROM page_views WHERE day = ?1 AND path = ?2";
constexpr std::string_view kCountPaths = "SELECT COUNT(*) FROM page_views WHERE day = ?1";
constexpr std::string_view kCountView =
    "INSERT INTO page_views (day, path, views) VALUES (?1, ?2, 1) "
    "ON CONFLICT (day, path) DO UPDATE SET views = views + 1";
// Both ends are included. Days are YYYY-MM-DD text, whose alphabetical order is also date order.
constexpr std::string_view kViewsBetween =
    "SELECT COALESCE(SUM(views), 0) FROM page_views WHERE day BETWEEN ?1 AND ?2";
// Equal totals are ordered by path, so the ten chosen do not vary between calls.
constexpr std::string_view kTopPaths =
    "SELECT path, SUM(views) AS total FROM page_views WHERE day BETWEEN ?1 AND ?2 "
    "GROUP BY path ORDER BY total DESC, path ASC LIMIT 10";

// Whether `path` is `area` or lies below it; whole segments only ("/apple" is not in "/app").
bool is_within(std::string_view path, std::string_view area) {
  return path.starts_with(area) && (path.size() == area.size() || path[area.size()] == '/');
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would pass as
    // below 0x20 without this cast.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string_view without_query(std::string_view path) { return path.substr(0, path.find_first_of("?#")); }

// "/a//b/" becomes "/a/b", and "//" becomes "/": the last slash stays when it is the whole path.
std::string collapse_slashes(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(c);
  }
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41b" gives "Ab". A cut-off or non-hex escape such as "%4" or "%zz" rejects the whole text; "+"
// is left as it is.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

// The path, query and fragment of an absolute http(s) URL ("/" when it has only an authority).
std::optional<std::string_view> after_authority(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (url.size() < scheme.size()) continue;
    bool same = std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
      return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
    if (!same) continue;
    std::string_view rest = url.substr(scheme.size());
    std::size_t end = rest.find_first_of("/?#");
    if (end == std::string_view::npos || rest[end] != '/') return std::string_view("/");
    return rest.substr(end);
  }
  return std::nullopt;
}

// The first column of the first row (0 when there is no row).
template <class... Values>
vmr::Result<std::int64_t> single_integer(db::Connection& connection, std::string_view sql,
                                         const Values&... values) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, sql, values...);
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  return row.value() ? statement.value().integer(0) : 0;
}

vmr::Result<std::vector<PathViews>> top_paths(db::Connection& connection, std::string_view from,
                                              std::string_view to) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kTopPaths, from, to);
  if (!statement) return statement.error();
  std::vector<PathViews> paths;
  for (;;) {
    vmr::Result<bool> row = statement.value().step();
    if (!row) return row.error();
    if (!row.value()) return paths;
    paths.push_back({statement.value().text(0), statement.value().integer(1)});
  }
}

}  // namespace

// The query is cut first, so its length and contents do not matter to the checks. The length limit
// applies before slashes are merged. Everything below /app shares one key: "/app/reader/5" becomes
// "/app", while "/apple" stays.
vmr::Result<std::string> page_key(std::string_view path) {
  path = without_query(path);
  if (!path.starts_with('/')) return vmr::Error{"页面路径必须以 / 开头"};
  std::optional<std::size_t> characters = utf8_characters(path);
  if (!characters) return vmr::Error{"页面路径不是有效的 UTF-8 文本"};
  if (*characters > kMaxPagePathCharacters) return vmr::Error{"页面路径不能超过 512 个字符"};
  if (has_control_character(path)) return vmr::Error{"页面路径不能含有控制字符"};
  std::string key = collapse_slashes(path);
  if (is_within(key, "/app")) return std::string("/app");
  return key;
}

// Expects a key from page_key; a raw "//admin" would not match. "/admin/users" is left out,
// "/administrator" counts.
bool counts_as_page_view(std::string_view key) {
  return !is_within(key, "/admin") && !is_within(key, "/addmin");
}

// A plain path is accepted as well as a full URL, but "//host/x" is refused because it names a
// host. The query is cut before decoding, so an encoded "%3F" is not mistaken here for its start.
// The result is not yet a page key.
std::optional<std::string> referer_path(std::string_view referer) {
  std::optional<std::string_view> target = after_authority(referer);
  if (!target) {
    if (!referer.starts_with('/') || referer.starts_with("//")) return std::nullopt;
    target = referer;
  }
  return percent_decode(without_query(*target));
}

std::string utc_day(std::int64_t unix_seconds) { return common::iso_utc(unix_seconds).substr(0, 10); }

// Returns false when the view was not counted because the day is full. Looking up, counting paths
// and adding the view share one transaction, so the limit is tested against the state being
// written to.
vmr::Result<bool> record_page_view(db::Connection& connection, std::string_view day, std::string_view key,
                                   std::int64_t max_paths) {
  vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
  if (!transaction) return transaction.error();
  vmr::Result<std::int64_t> known = single_integer(connection, kFindPath, day, key);
  if (!known) return known.error();
  // kFindPath returns 1 or no row, and single_integer gives 0 for no row. With max_paths 100 and
  // 100 paths stored, a known path still counts, while a new one is turned away.
  if (known.value() == 0) {
    vmr::Result<std::int64_t> paths = single_integer(connection, kCountPaths, day);
    if (!paths) return paths.error();
    if (paths.value() >= max_paths) return false;
  }
  if (vmr::Status counted = db::run_sql(connection, kCountView, day, key); !counted) return counted.error();
  if (vmr::Status committed = transaction.value().commit(); !committed) return committed.error();
  return true;
}

// Runs three separate queries and opens no transaction; a caller that needs them to agree must
// hold one, as read_overview does. week_start must not be later than today, or the week comes out
// as 0.
vmr::Result<PageViewSummary> summarise_page_views(db::Connection& connection, std::string_view today,
                                                  std::string_view week_start) {
  PageViewSummary summary;
  vmr::Result<std::int64_t> day = single_integer(connection, kViewsBetween, today, today);
  if (!day) return day.error();
  summary.today = day.value();
  vmr::Result<std::int64_t> week = single_integer(connection, kViewsBetween, week_start, today);
  if (!week) return week.error();
  summary.last_7_days = week.value();
  vmr::Result<std::vector<PathViews>> top = top_paths(connection, week_start, today);
  if (!top) return top.error();
  summary.top_paths = std::move(top).value();
  return summary;
}

}  // namespace vmr::service::shell
