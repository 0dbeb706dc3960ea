// The Word export of a summary: its Markdown body as a WordprocessingML document. Headings (and bold
// numbered section lines) become Heading styles, lists become list paragraphs, pipe tables become
// tables with borders, and bold, italic, strike-through and code keep their look. TeX math is written
// as readable linear text. Raw HTML is kept as the text it is, never interpreted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr::service::ai {

// The document.xml body for `markdown`, under a title paragraph `title` (none when empty).
std::string summary_document_xml(std::string_view title, std::string_view markdown);

// TeX as linear text: \frac{a}{b} → (a)/(b), \alpha → α, ^{2} → ^2, \text{x} → x; unknown commands
// lose their backslash.
std::string tex_to_linear_text(std::string_view tex);

// Writes the whole .docx package (a ZIP) to `out` from its current position.
vmr::Status write_summary_docx(int out, std::string_view title, std::string_view markdown,
                               std::int64_t unix_time);

}  // namespace vmr::service::ai
