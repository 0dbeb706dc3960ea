// One page's positioned words put in reading order: words into lines, lines into columns (a page
// may switch between full-width bands and two columns), and lines into paragraphs. Pure geometry,
// so that it can be tested without a PDF. Coordinates are PDF points with the origin at the top left.
#pragma once

#include <string>
#include <vector>

namespace vmr::service::translation {

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  // The smallest box holding both.
  Box joined(const Box& other) const;
};

struct Word {
  Box box;
  std::string text;
  double size = 0;
  bool bold = false;
  bool space_after = true;
};

struct Line {
  Box box;
  std::string text;
  double size = 0;  // the largest font size on the line
  bool bold = false;
  double widest_gap = 0;        // the widest blank between two words, in points
  double last_word_x = 0;       // where the line's last word starts
  double before_last_word = 0;  // where the word before it ends (the line's start for one word)
  int column = 0;               // 0 full width or single column, 1 left, 2 right
};

struct Paragraph {
  Box box;
  std::vector<Line> lines;
  std::string text;  // the lines joined, hyphenation repaired
  double size = 0;
  bool bold = false;
  int column = 0;
};

// Words of one page in any order -> lines top to bottom (words of a line left to right). A row whose
// words leave a wide blank across the page's middle holds two columns' lines and is split there.
std::vector<Line> make_lines(std::vector<Word> words, double page_width);
// Lines in reading order: bands of full-width lines keep their place, and between two of them the left
// column is read before the right one. `page_width` decides what counts as crossing the middle.
std::vector<Line> reading_order(std::vector<Line> lines, double page_width);
// Consecutive lines of one column, with the same font size and no wide vertical gap, form a paragraph.
// A line that starts like a caption or a numbered heading always starts a new one.
std::vector<Paragraph> make_paragraphs(const std::vector<Line>& lines);

}  // namespace vmr::service::translation
