// Search over the fields of a user's paper records (titles, authors, journal, DOI, file name), for
// the Word task pane. The query text is never SQL nor full-text syntax: it is split into terms at
// white space and every term must occur (as a substring, in any case) in one of the searched fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "library/paper.h"

namespace vmr::service::cite {

enum class SearchField { all, title, authors, journal, doi, filename };

// nullopt for a name that is not one of "all", "title", "authors", "journal", "doi", "filename".
std::optional<SearchField> parse_search_field(const std::string& name);

struct SearchQuery {
  std::string text;  // empty: every paper in scope
  SearchField field = SearchField::all;
  std::optional<std::int64_t> group_id;  // the group and every group below it
  std::optional<std::int64_t> year;
  std::int64_t page = 1;  // from 1
  std::int64_t size = 20;
};

struct SearchPage {
  std::vector<library::Paper> items;  // newest first
  std::int64_t total = 0;
};

// A term of the full-text index: the term as one quoted phrase, so that characters of the index's
// query syntax (quotes, "*", "-", "NEAR", parentheses) are plain text. Terms of fewer than three
// characters cannot be looked up in a trigram index and are matched with LIKE instead.
std::string fts_phrase(const std::string& term);
std::string like_pattern(const std::string& term);  // "%term%" with %, _ and \ escaped by '\'
std::vector<std::string> search_terms(const std::string& text);

vmr::Result<SearchPage> search_papers(db::Connection& connection, std::int64_t user_id,
                                      const SearchQuery& query);

// The user's paper whose title (of four characters or more) occurs in `text`, the longest such title
// when several do; nullopt when none does.
vmr::Result<std::optional<library::Paper>> paper_titled_in(db::Connection& connection, std::int64_t user_id,
                                                           const std::string& text);

}  // namespace vmr::service::cite
