// Cutting a paper's page texts into sentences and passages, and preparing text for the full-text
// index (CJK characters are indexed one by one, since CJK words are not separated by blanks).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vmr::service::ai {

struct Passage {
  int page = 0;       // from 1
  std::string quote;  // exactly as in the page text
};

// The sentences of `text`, in order: cut after . ! ? followed by a blank, after 。！？ and at
// paragraph breaks. Blank-only pieces are dropped.
std::vector<std::string> split_sentences(std::string_view text);

// Consecutive sentences of one paragraph, joined up to about `max_bytes` each.
std::vector<Passage> make_passages(const std::vector<std::string>& pages, std::size_t max_bytes = 400);

// `text` with a blank around every CJK character, for the unicode61 tokenizer.
std::string index_terms(std::string_view text);

// An FTS5 query that matches passages holding any of the words of `query` (a CJK run as its
// overlapping pairs of characters). Every term is quoted, so nothing in `query` acts as query
// syntax. Empty when the query holds nothing searchable.
std::string match_expression(std::string_view query);

}  // namespace vmr::service::ai
