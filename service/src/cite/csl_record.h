// CSL-JSON records of paper records, as the citation processor of the Word task pane reads them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "library/paper.h"

namespace vmr::service::cite {

// True when the text holds a CJK ideograph, kana or hangul syllable.
bool has_cjk(const std::string& text);

// One author as a CSL name: a CJK name is kept whole as "literal"; a Latin name written
// "Family, Given" or "Given Middle Family" is split into "family" and "given"; a single word is the
// family name.
nlohmann::json csl_name(const std::string& author);

// The CSL-JSON record of the paper, with "id" the paper id as text: type ("article-journal" when the
// paper has a journal, else "article"), title (the title, else the file name without ".pdf"), author,
// issued, container-title, DOI and language ("zh-CN" when the title is Chinese, else "en").
nlohmann::json csl_record(const library::Paper& paper);

}  // namespace vmr::service::cite
