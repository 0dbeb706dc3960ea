/*
 * Keeps every paper's passages in one FTS5 table, where the paper's id fixes the block of rowids
 * its passages take. Storing, searching and listing therefore pick out one paper by a rowid range.
 * A second table, paper_texts, holds one row per paper with its state and page count, and
 * text_status answers from that row alone. A store writes both tables, so they agree only when its
 * statements are committed together.
 */
#include "ai/text_index.h"

#include "db/query.h"

namespace vmr::service::ai {
namespace {

// Paper 3 starts at 3 * 1048576 = 3145728 and ends at 4194303, just before paper 4. Changing
// kMaxPassagesPerPaper moves every block, so rows already stored would be found under the wrong
// papers.
std::int64_t first_rowid(std::int64_t paper_id) {
  return paper_id * static_cast<std::int64_t>(kMaxPassagesPerPaper);
}
std::int64_t last_rowid(std::int64_t paper_id) { return first_rowid(paper_id + 1) - 1; }

}  // namespace

vmr::Status store_paper_text(db::Connection& connection, std::int64_t paper_id, const PageTexts& texts,
                             std::int64_t now) {
  // The old passages go first, also when the new text is unreadable: the inserts below start at
  // the same rowid again, and a shorter text would leave the old tail behind.
  vmr::Status cleared = db::run_sql(connection, "DELETE FROM paper_passages WHERE rowid BETWEEN ?1 AND ?2",
                                    first_rowid(paper_id), last_rowid(paper_id));
  if (!cleared) return cleared;
  const bool readable = texts.state == PageTexts::State::read && !texts.empty();
  vmr::Status state = db::run_sql(
      connection,
      "INSERT OR REPLACE INTO paper_texts (paper_id, state, page_count, indexed_at) "
      "VALUES (?1, ?2, ?3, ?4)",
      paper_id, readable ? "ready" : "no_text", static_cast<std::int64_t>(texts.pages.size()), now);
  // Unreadable text ends here with a "no_text" row and no passages, which text_status can tell
  // from a paper never stored.
  if (!state || !readable) return state;
  vmr::Result<db::Statement> insert =
      connection.prepare("INSERT INTO paper_passages (rowid, terms, page, body) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) return insert.error();
  std::vector<Passage> passages = make_passages(texts.pages);
  // One passage more would take the first rowid of the next paper.
  if (passages.size() > kMaxPassagesPerPaper) passages.resize(kMaxPassagesPerPaper);
  std::int64_t rowid = first_rowid(paper_id);
  for (const Passage& passage : passages) {
    // SQLite takes new bindings only after a statement that has run is reset.
    insert.value().reset();
    insert.value()
        .bind(1, rowid++)
        .bind(2, index_terms(passage.quote))
        .bind(3, passage.page)
        .bind(4, passage.quote);
    if (vmr::Status run = insert.value().run(); !run) return run;
  }
  return vmr::Ok{};
}

vmr::Result<TextStatus> text_status(db::Connection& connection, std::int64_t paper_id) {
  vmr::Result<db::Statement> query =
      db::prepare_bound(connection, "SELECT state, page_count FROM paper_texts WHERE paper_id = ?", paper_id);
  if (!query) return query.error();
  vmr::Result<bool> row = query.value().step();
  if (!row) return row.error();
  // No row gives the default status: missing, with 0 pages.
  if (!row.value()) return TextStatus{};
  return TextStatus{query.value().text(0) == "ready" ? TextState::ready : TextState::no_text,
                    static_cast<int>(query.value().integer(1))};
}

vmr::Result<std::vector<Found>> search_passages(db::Connection& connection, std::int64_t paper_id,
                                                std::string_view query, int limit) {
  std::vector<Found> found;
  std::string expression = match_expression(query);
  // A query with nothing to search for is an empty result, not an error.
  if (expression.empty()) return found;
  vmr::Result<db::Statement> search = db::prepare_bound(
      connection,
      "SELECT page, body, bm25(paper_passages) AS score FROM paper_passages "
      "WHERE paper_passages MATCH ?1 AND rowid BETWEEN ?2 AND ?3 ORDER BY score LIMIT ?4",
      expression, first_rowid(paper_id), last_rowid(paper_id), static_cast<std::int64_t>(limit));
  if (!search) return search.error();
  while (true) {
    vmr::Result<bool> row = search.value().step();
    if (!row) return row.error();
    if (!row.value()) return found;
    found.push_back(Found{Passage{static_cast<int>(search.value().integer(0)), search.value().text(1)},
                          search.value().real(2)});
  }
}

// Rowids were handed out in passage order, so sorting by them restores the reading order.
vmr::Result<std::vector<Passage>> paper_passages(db::Connection& connection, std::int64_t paper_id) {
  vmr::Result<db::Statement> query = db::prepare_bound(
      connection, "SELECT page, body FROM paper_passages WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid",
      first_rowid(paper_id), last_rowid(paper_id));
  if (!query) return query.error();
  std::vector<Passage> passages;
  while (true) {
    vmr::Result<bool> row = query.value().step();
    if (!row) return row.error();
    if (!row.value()) return passages;
    passages.push_back(Passage{static_cast<int>(query.value().integer(0)), query.value().text(1)});
  }
}

}  // namespace vmr::service::ai
