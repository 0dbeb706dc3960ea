// The full-text index of the papers' texts (SQLite FTS5): storing a paper's pages as passages, and
// finding the passages of one paper that best match a question, with their page and exact quote.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ai/page_text.h"
#include "ai/passages.h"
#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::ai {

enum class TextState {
  missing,  // not read yet
  ready,
  no_text,  // encrypted, image-only or unreadable: nothing to index
};

struct TextStatus {
  TextState state = TextState::missing;
  int page_count = 0;
};

// At most this many passages of one paper are kept (the rowid range of a paper).
inline constexpr std::size_t kMaxPassagesPerPaper = 1u << 20;

// Replaces what the index holds for the paper with `texts`. Inside the caller's transaction.
vmr::Status store_paper_text(db::Connection& connection, std::int64_t paper_id, const PageTexts& texts,
                             std::int64_t now);
vmr::Result<TextStatus> text_status(db::Connection& connection, std::int64_t paper_id);

struct Found {
  Passage passage;
  double rank = 0;  // bm25: lower is better
};

// The paper's passages best matching `query`, best first, at most `limit`. None when the query holds
// nothing searchable.
vmr::Result<std::vector<Found>> search_passages(db::Connection& connection, std::int64_t paper_id,
                                                std::string_view query, int limit);
// Every passage of the paper in reading order.
vmr::Result<std::vector<Passage>> paper_passages(db::Connection& connection, std::int64_t paper_id);

}  // namespace vmr::service::ai
