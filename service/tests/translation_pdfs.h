// PDFs for the translation tests, drawn with cairo: a paper with a title page, two columns, numbered
// headings, a figure and a table with their captions, a reference list and a rotated page.
#pragma once

#include <string>

namespace vmr::service::testing {

// Four pages: 1 title, authors, affiliation, abstract, "1 Introduction" and two columns of text with
// "2.1 Data sets" heading the right column; 2 a figure with "Figure 1: ..." below, a paragraph, the
// equation (1), "Table
// 1: ..." above a three-column table, a paragraph, "References" and two entries; 3 rotated text; 4 one
// more reference entry.
std::string layout_paper_pdf();

// `pages` pages of two-column body text with a numbered heading and a figure on every page.
std::string long_paper_pdf(int pages);

}  // namespace vmr::service::testing
