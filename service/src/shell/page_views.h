// Page-view analytics of the website: how often each page was opened, per UTC day. Only the count
// of views of a path is kept, never anything about the visitor.
//
// A page is keyed by its path: without query or fragment, runs of "/" collapsed, no trailing "/",
// and every path of the workspace ("/app" and below) counted as "/app", the way the interface
// counts it. Pages of the administration console ("/admin", "/addmin" and below) are never counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::shell {

inline constexpr std::size_t kMaxPagePathCharacters = 512;
// Distinct paths counted per day; views of further new paths that day are dropped, so that made-up
// paths cannot grow the table without bound.
inline constexpr std::int64_t kMaxPagePathsPerDay = 10'000;

// The key of the page at `path` (decoded, as a page's address shows it). Refused when it does not
// begin with "/", is longer than kMaxPagePathCharacters characters (query and fragment left out), is
// not UTF-8 or holds a control character.
vmr::Result<std::string> page_key(std::string_view path);

// False for the keys of the administration console, which are not counted.
bool counts_as_page_view(std::string_view key);

// The decoded path of the page a Referer header names: an absolute http(s) URL or a path beginning
// "/". nullopt for anything else, and for a malformed percent escape.
std::optional<std::string> referer_path(std::string_view referer);

// "2026-02-02": the UTC day of a time in seconds since the epoch.
std::string utc_day(std::int64_t unix_seconds);

// Counts one view of `key` on `day`. False (nothing counted) when the page is new that day and the
// day already has `max_paths` paths. Runs in its own transaction.
vmr::Result<bool> record_page_view(db::Connection& connection, std::string_view day, std::string_view key,
                                   std::int64_t max_paths = kMaxPagePathsPerDay);

struct PathViews {
  std::string path;
  std::int64_t views = 0;
};

struct PageViewSummary {
  std::int64_t today = 0;
  std::int64_t last_7_days = 0;      // today and the six days before
  std::vector<PathViews> top_paths;  // of those seven days, most viewed first, at most 10
};

// The summary for `today` ("YYYY-MM-DD"); `week_start` is the day six days before it.
vmr::Result<PageViewSummary> summarise_page_views(db::Connection& connection, std::string_view today,
                                                  std::string_view week_start);

}  // namespace vmr::service::shell
