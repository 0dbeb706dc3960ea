// The evidence a paper-chat answer may rest on: the paper's passages that best match the question
// (and the passage the user attached), each with the sentence that best carries it and the section
// it stands in. Every quote is a sentence of the paper's own text, so the reader can find it on its page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/paper_texts.h"
#include "ai/passages.h"
#include "http/problem.h"

namespace vmr::service::ai {

inline constexpr int kMaxEvidence = 6;

struct Evidence {
  Passage passage;    // the whole passage, exactly as in the page text
  std::string quote;  // its sentence that best matches the question
  std::string section;
};

struct EvidenceQuery {
  std::int64_t paper_id = 0;
  std::string question;
  std::string selection;  // the attached passage, or empty
};

// Ranked evidence, best first; empty when the question lies outside the paper: nothing in the paper
// matches it and it is not a question about the paper as a whole (its findings, methods, results,
// limits), which the paper's leading statements on that theme answer.
http::Outcome<std::vector<Evidence>> gather_evidence(PaperTexts& texts, const EvidenceQuery& query);

// The sentence of `passage` sharing most words with `question` (the first one on a tie).
std::string best_sentence(const std::string& passage, std::string_view question);

// The heading that `passages[index]` stands under ("3 Results", "Discussion"), or "".
std::string section_of(const std::vector<Passage>& passages, std::size_t index);

}  // namespace vmr::service::ai
