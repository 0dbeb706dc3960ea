/*
 * Rebuilds reading order from loose words by their positions alone. The three public steps run in
 * sequence: make_lines() groups words into rows and splits them at the page's middle,
 * reading_order() decides between one and two columns and sets each line's column, and
 * make_paragraphs() merges neighbouring lines. The split comes before the column decision, so a
 * page found to have one column gets its rows joined again. Box centres, font sizes and the page's
 * middle are the measures used throughout.
 */
#include "translation/layout_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "translation/text_patterns.h"

namespace vmr::service::translation {
namespace {

// Words whose vertical centres are this share of the font size apart sit on one line.
constexpr double kSameLineShare = 0.5;
// A column needs this many lines wholly on its side of the middle before a page counts as two columns.
constexpr int kMinColumnLines = 3;
// Lines further apart than this share of their height start a new paragraph.
constexpr double kParagraphGapShare = 0.75;

// Centres are compared instead of tops, so words of different heights on one row still match.
double centre_y(const Box& box) { return box.y + box.height / 2; }

// Needs at least one word, and reorders the caller's vector from left to right.
Line line_of(std::vector<Word>& words) {
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.box.x < b.box.x; });
  Line line;
  line.box = words.front().box;
  int bold_words = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    if (i > 0) {
      line.box = line.box.joined(word.box);
      line.widest_gap = std::max(line.widest_gap, word.box.x - words[i - 1].box.right());
      // A space comes from the word's own flag or from a visible gap: at size 10, a blank over 1.5
      // points counts even if the flag is unset.
      if (words[i - 1].space_after || word.box.x - words[i - 1].box.right() > word.size * 0.15)
        line.text += ' ';
    }
    line.text += word.text;
    line.size = std::max(line.size, word.size);
    bold_words += word.bold ? 1 : 0;
  }
  // Bold needs a strict majority: two of three words suffice, two of four do not.
  line.bold = bold_words * 2 > static_cast<int>(words.size());
  line.last_word_x = words.back().box.x;
  // Lets a later step cut off the last word, such as an equation's number, without measuring the
  // words again.
  line.before_last_word = words.size() > 1 ? words[words.size() - 2].box.right() : line.box.x;
  return line;
}

void append_line(std::string& text, const std::string& line) {
  if (text.empty()) {
    text = line;
    return;
  }
  // The hyphen is removed only between a letter and a lowercase letter, so "trans-" and "lation"
  // become "translation". A dash after a digit, as in "10-", stays.
  const bool hyphen = text.size() >= 2 && text.back() == '-' &&
                      std::isalpha(static_cast<unsigned char>(text[text.size() - 2])) && !line.empty() &&
                      std::islower(static_cast<unsigned char>(line.front()));
  if (hyphen) {
    text.pop_back();
  } else if (!(ends_with_cjk(text) && starts_with_cjk(line))) {
    text += ' ';
  }
  text += line;
}

// Compares with the paragraph's last line, not its first, and needs a paragraph that already has
// one.
bool continues(const Paragraph& paragraph, const Line& line) {
  const Line& last = paragraph.lines.back();
  if (line.column != last.column) return false;
  if (std::abs(line.size - last.size) > 0.6) return false;
  // A change of weight splits off the bold side when its text is under 120 bytes, as with a short
  // heading. A longer bold line may stay in the paragraph.
  if (line.bold != last.bold && (line.bold ? line : last).text.size() < 120) return false;
  const double gap = line.box.y - last.box.bottom();
  if (gap > last.box.height * kParagraphGapShare || gap < -last.box.height) return false;
  return !starts_block(line.text);
}

// On a page of one column, the parts of a row that make_lines() split at the middle are one line
// again (an equation and its number, a table row).
std::vector<Line> rejoin_rows(std::vector<Line> lines) {
  std::vector<Line> rows;
  for (Line& line : lines) {
    if (!rows.empty()) {
      Line& last = rows.back();
      // The smaller font sets the limit: sizes 10 and 8 allow centres 4 points apart. The floor of
      // 4 keeps tiny or zero sizes from allowing nothing.
      const double tolerance = std::max(std::min(line.size, last.size), 4.0) * kSameLineShare;
      if (std::abs(centre_y(line.box) - centre_y(last.box)) <= tolerance && line.box.x >= last.box.right()) {
        // This and the next statement read the old right edge, so they must come before the boxes
        // are joined. If the new part is a single word, such as "(1)", the word before it is the
        // end of the part already in the row.
        last.widest_gap = std::max({last.widest_gap, line.widest_gap, line.box.x - last.box.right()});
        last.before_last_word = line.last_word_x > line.box.x ? line.before_last_word : last.box.right();
        last.box = last.box.joined(line.box);
        last.text += " " + line.text;
        last.size = std::max(last.size, line.size);
        last.bold = last.bold && line.bold;
        last.last_word_x = line.last_word_x;
        continue;
      }
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace

Box Box::joined(const Box& other) const {
  const double left = std::min(x, other.x);
  const double top = std::min(y, other.y);
  return Box{left, top, std::max(right(), other.right()) - left, std::max(bottom(), other.bottom()) - top};
}

std::vector<Line> make_lines(std::vector<Word> words, double page_width) {
  const double middle = page_width / 2;
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return centre_y(a.box) < centre_y(b.box); });
  std::vector<Line> lines;
  std::vector<Word> current;
  auto flush = [&] {
    if (current.empty()) return;
    // One text row may hold two columns' lines: split where the blank between words is very wide.
    std::sort(current.begin(), current.end(), [](const Word& a, const Word& b) { return a.box.x < b.box.x; });
    std::vector<Word> part;
    for (Word& word : current) {
      // All three conditions are needed: a wide blank within one column, or a normal word gap that
      // happens to lie on the middle, does not split the row.
      if (!part.empty() && part.back().box.right() < middle && word.box.x > middle &&
          word.box.x - part.back().box.right() > std::max(word.size, 6.0)) {
        lines.push_back(line_of(part));
        part.clear();
      }
      part.push_back(std::move(word));
    }
    lines.push_back(line_of(part));
    current.clear();
  };
  for (Word& word : words) {
    // Each word is compared with the row's first word, not the previous one, so small offsets
    // cannot add up and chain two rows together. At size 10 the limit is 5 points.
    if (!current.empty() && std::abs(centre_y(word.box) - centre_y(current.front().box)) >
                                std::max(word.size, 4.0) * kSameLineShare)
      flush();
    current.push_back(std::move(word));
  }
  flush();
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::abs(a.box.y - b.box.y) > 1 ? a.box.y < b.box.y : a.box.x < b.box.x;
  });
  return lines;
}

std::vector<Line> reading_order(std::vector<Line> lines, double page_width) {
  const double middle = page_width / 2;
  int left = 0, right = 0;
  for (const Line& line : lines) {
    // The 2 points of slack admit lines that just touch the middle: on a page 600 wide, left lines
    // end before 302 and right lines start after 298.
    if (line.box.right() < middle + 2) ++left;
    if (line.box.x > middle - 2) ++right;
  }
  // On this path the lines keep column 0, which later steps treat as full width.
  if (left < kMinColumnLines || right < kMinColumnLines) return rejoin_rows(std::move(lines));
  for (Line& line : lines) {
    line.column = line.box.right() < middle + 2 ? 1 : line.box.x > middle - 2 ? 2 : 0;
  }
  std::vector<Line> ordered;
  std::vector<Line> band_left, band_right;
  // Empties the two-column band collected so far, left before right. Lines arriving as L1, R1, L2,
  // R2 leave as L1, L2, R1, R2.
  auto flush_band = [&] {
    ordered.insert(ordered.end(), band_left.begin(), band_left.end());
    ordered.insert(ordered.end(), band_right.begin(), band_right.end());
    band_left.clear();
    band_right.clear();
  };
  for (Line& line : lines) {
    // A full-width line closes the band above it, so the columns there are read before it and
    // those below after it.
    if (line.column == 0) {
      flush_band();
      ordered.push_back(std::move(line));
    } else {
      (line.column == 1 ? band_left : band_right).push_back(std::move(line));
    }
  }
  flush_band();
  return ordered;
}

// Size, weight and column come from the paragraph's first line, while the box and text grow with
// each line. The input must already be in reading order, since only neighbours are compared.
std::vector<Paragraph> make_paragraphs(const std::vector<Line>& lines) {
  std::vector<Paragraph> paragraphs;
  for (const Line& line : lines) {
    if (paragraphs.empty() || !continues(paragraphs.back(), line)) {
      Paragraph paragraph;
      paragraph.box = line.box;
      paragraph.size = line.size;
      paragraph.bold = line.bold;
      paragraph.column = line.column;
      paragraphs.push_back(std::move(paragraph));
    }
    Paragraph& paragraph = paragraphs.back();
    paragraph.box = paragraph.box.joined(line.box);
    paragraph.lines.push_back(line);
    append_line(paragraph.text, line.text);
  }
  return paragraphs;
}

}  // namespace vmr::service::translation
