/*
 * Finds a user's papers by combining scope filters and search terms into one WHERE clause with
 * bound values. build_filter chooses between the full-text index and LIKE for each term, and
 * search_papers runs the resulting clause twice, once for the total and once for the ids of the
 * requested page, before loading each paper. A separate lookup goes the other way and finds a
 * stored title inside a given text. User input reaches SQL only as bound values.
 */
#include "cite/library_search.h"

#include <variant>

#include "db/query.h"
#include "library/paper_store.h"
#include "library/text.h"

namespace vmr::service::cite {
namespace {

using Value = std::variant<std::int64_t, std::string>;

struct FieldColumns {
  std::string_view fts;                  // column filter of the full-text index
  std::vector<std::string_view> papers;  // the same columns of the papers table
};

// An empty column filter, as for `all`, makes build_filter leave out the "columns :" prefix, so a
// phrase may occur in any indexed column.
FieldColumns columns_of(SearchField field) {
  switch (field) {
    case SearchField::title:
      return {"{title title_zh}", {"p.title", "p.title_zh"}};
    case SearchField::authors:
      return {"{authors}", {"p.authors"}};
    case SearchField::journal:
      return {"{journal}", {"p.journal"}};
    case SearchField::doi:
      return {"{doi}", {"p.doi"}};
    case SearchField::filename:
      return {"{filename}", {"p.filename"}};
    case SearchField::all:
      break;
  }
  return {"", {"p.title", "p.title_zh", "p.authors", "p.journal", "p.doi", "p.filename"}};
}

// The WHERE clause after "p.user_id = ?" and the values it binds, in order.
struct Filter {
  std::string sql;
  std::vector<Value> values;
};

Filter build_filter(std::int64_t user_id, const SearchQuery& query) {
  // The question marks are bound by position, so each piece of SQL added below must append its
  // values at the same time and in the same order.
  Filter filter{"p.user_id = ?", {user_id}};
  if (query.group_id) {
    // The user id is checked on the root group, so another user's group gives an empty scope and
    // no papers. UNION drops ids already seen, which ends the recursion even if parent links form
    // a cycle.
    filter.sql +=
        " AND p.group_id IN (WITH RECURSIVE scope(id) AS (SELECT id FROM paper_groups WHERE id = ? AND "
        "user_id = ? UNION SELECT g.id FROM paper_groups g JOIN scope s ON g.parent_id = s.id) "
        "SELECT id FROM scope)";
    filter.values.emplace_back(*query.group_id);
    filter.values.emplace_back(user_id);
  }
  if (query.year) {
    filter.sql += " AND p.year = ?";
    filter.values.emplace_back(*query.year);
  }
  FieldColumns columns = columns_of(query.field);
  std::string phrases;
  for (const std::string& term : search_terms(query.text)) {
    // Longer terms are gathered into one MATCH expression: "graph neural" in the title field gives
    // {title title_zh} : "graph" AND {title title_zh} : "neural".
    if (library::code_points(term) >= 3) {
      phrases += (phrases.empty() ? "" : " AND ") + std::string(columns.fts) +
                 (columns.fts.empty() ? "" : " : ") + fts_phrase(term);
      continue;
    }
    // A short term may occur in one column or another, so its pattern is bound once per column:
    // "AI" in the title field binds "%AI%" twice.
    std::string any;
    for (std::string_view column : columns.papers) {
      any += (any.empty() ? "" : " OR ") + std::string(column) + " LIKE ? ESCAPE '\\'";
      filter.values.emplace_back(like_pattern(term));
    }
    filter.sql += " AND (" + any + ")";
  }
  // The MATCH clause comes after the LIKE clauses, so its value is appended last too. Without long
  // terms it is left out, because an empty MATCH expression would find nothing.
  if (!phrases.empty()) {
    filter.sql += " AND p.id IN (SELECT rowid FROM paper_search WHERE paper_search MATCH ?)";
    filter.values.emplace_back(phrases);
  }
  return filter;
}

vmr::Result<db::Statement> prepare(db::Connection& connection, const std::string& sql,
                                   const std::vector<Value>& values) {
  vmr::Result<db::Statement> statement = connection.prepare(sql);
  if (!statement) return statement;
  // SQLite numbers bound parameters from 1, hence the increment before the first bind.
  int index = 0;
  for (const Value& value : values) {
    ++index;
    std::visit([&](const auto& v) { statement.value().bind(index, v); }, value);
  }
  return statement;
}

}  // namespace

// Names are compared exactly, so "Title" gives nullopt.
std::optional<SearchField> parse_search_field(const std::string& name) {
  if (name == "all") return SearchField::all;
  if (name == "title") return SearchField::title;
  if (name == "authors") return SearchField::authors;
  if (name == "journal") return SearchField::journal;
  if (name == "doi") return SearchField::doi;
  if (name == "filename") return SearchField::filename;
  return std::nullopt;
}

std::string fts_phrase(const std::string& term) {
  std::string phrase = "\"";
  // A quote inside the phrase is doubled: 5"x becomes "5""x".
  for (char c : term) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  return phrase + "\"";
}

std::string like_pattern(const std::string& term) {
  std::string pattern = "%";
  for (char c : term) {
    // The escape character is escaped as well, or a backslash in the term would change the meaning
    // of the character after it. For example 50%_a becomes %50\%\_a%.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

std::vector<std::string> search_terms(const std::string& text) {
  std::vector<std::string> terms;
  std::string current;
  for (char c : text) {
    // Only ASCII white space splits, and its bytes never occur inside a multi-byte UTF-8
    // character. Blank text gives no terms, which leaves just the scope filters.
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (!blank) {
      current += c;
    } else if (!current.empty()) {
      terms.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next term is
      // collected.
      current.clear();
    }
  }
  if (!current.empty()) terms.push_back(std::move(current));
  return terms;
}

vmr::Result<SearchPage> search_papers(db::Connection& connection, std::int64_t user_id,
                                      const SearchQuery& query) {
  Filter filter = build_filter(user_id, query);
  SearchPage page;
  {
    vmr::Result<db::Statement> count =
        prepare(connection, "SELECT count(*) FROM papers p WHERE " + filter.sql, filter.values);
    if (!count) return count.error();
    vmr::Result<bool> row = count.value().step();
    if (!row) return row.error();
    // The total covers the matches on all pages, not just the requested one.
    page.total = row.value() ? count.value().integer(0) : 0;
  }
  std::vector<Value> values = filter.values;
  values.emplace_back(query.size);
  // Pages count from 1: page 3 of size 20 skips 40 rows.
  values.emplace_back((query.page - 1) * query.size);
  vmr::Result<db::Statement> ids = prepare(
      connection, "SELECT p.id FROM papers p WHERE " + filter.sql + " ORDER BY p.id DESC LIMIT ? OFFSET ?",
      values);
  if (!ids) return ids.error();
  // The ids are read to the end first, so the query is finished before find_paper runs its own
  // statements on the connection.
  std::vector<std::int64_t> found;
  for (;;) {
    vmr::Result<bool> row = ids.value().step();
    if (!row) return row.error();
    if (!row.value()) break;
    found.push_back(ids.value().integer(0));
  }
  for (std::int64_t id : found) {
    vmr::Result<std::optional<library::StoredPaper>> paper = library::find_paper(connection, user_id, id);
    if (!paper) return paper.error();
    // An id for which no paper comes back is skipped, so a page can hold fewer items than ids
    // found.
    if (paper.value()) page.items.push_back(std::move(paper.value()->paper));
  }
  return page;
}

vmr::Result<std::optional<library::Paper>> paper_titled_in(db::Connection& connection, std::int64_t user_id,
                                                           const std::string& text) {
  // The stored title is the needle and `text` the haystack. Longest first means that "Deep
  // learning for graphs" wins over "Deep learning" when the text contains both. Papers without a
  // title drop out, since the length of NULL compares as not true.
  vmr::Result<db::Statement> match = db::prepare_bound(
      connection,
      "SELECT id FROM papers WHERE user_id = ?1 AND length(title) >= 4 AND instr(?2, title) > 0 "
      "ORDER BY length(title) DESC LIMIT 1",
      user_id, std::string_view(text));
  if (!match) return match.error();
  vmr::Result<bool> row = match.value().step();
  if (!row) return row.error();
  // No match is an ordinary empty result, kept apart from a database error.
  if (!row.value()) return std::optional<library::Paper>{};
  vmr::Result<std::optional<library::StoredPaper>> paper =
      library::find_paper(connection, user_id, match.value().integer(0));
  if (!paper) return paper.error();
  if (!paper.value()) return std::optional<library::Paper>{};
  return std::optional<library::Paper>{paper.value()->paper};
}

}  // namespace vmr::service::cite
