// Derives a bibliography entry template (placeholders {序号} {作者} {标题} {类型} {期刊} {年份} {卷} {期}
// {页码} {DOI} {URL}) from one pasted example entry.
#pragma once

#include <optional>
#include <string>

#include "library/paper.h"

namespace vmr::service::cite {

// The longest example accepted, in bytes: one entry is a few hundred.
inline constexpr std::size_t kMaxExampleBytes = 8 * 1024;

// The template of the example's first non-empty line. When `record` is the paper the example cites,
// its title, journal and authors are recognised by their values; otherwise (and for the other parts)
// by their form: a leading number, a document type code in brackets, a DOI, a URL, a year,
// volume(issue), a page range, and the order authors. title[type]. journal.
std::string derive_template(const std::string& example, const std::optional<library::Paper>& record);

}  // namespace vmr::service::cite
