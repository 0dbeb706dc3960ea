// The reference files of a set of papers: BibTeX and RIS, both UTF-8.
//
// BibTeX: @article when the journal is known (@inproceedings with booktitle when it names
// proceedings or a conference), else @misc. Keys are ASCII: the first author's family name, the year
// and the first word of the title ("wang2021deep"), "paper<id>" when none of them is known; a key
// that repeats gets "a", "b", … in the order of the papers, so the same papers always give the same
// keys. The characters BibTeX and LaTeX treat specially ({ } \ % # & $ _ ~ ^) are written as LaTeX
// commands whose braces balance; other text, non-ASCII included, is kept as UTF-8 (biber and any
// UTF-8 BibTeX read it).
//
// RIS: TY, TI, AU (one per author), PY, JO, DO, ER in that order, each line "XX  - value" ended by
// CR LF; a record ends with "ER  - ".
#pragma once

#include <string>
#include <vector>

#include "library/paper.h"

namespace vmr::service::imports {

std::string to_bibtex(const std::vector<library::Paper>& papers);
std::string to_ris(const std::vector<library::Paper>& papers);

// The text of a BibTeX field value, escaped as above (without the enclosing braces).
std::string bibtex_escape(std::string_view text);

}  // namespace vmr::service::imports
