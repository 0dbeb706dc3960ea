// The layout analysis of a whole PDF with poppler: positioned words with their fonts, page by page,
// put in reading order and classified, with figures, tables and equations rendered as PNG images
// into a directory. Only for a process of its own (the PDF probe): the service never parses PDFs.
#pragma once

#include <filesystem>
#include <string>

#include "translation/layout.h"

namespace vmr::service::translation {

struct DocumentLayout {
  enum class State {
    read,        // `layout` holds the document
    locked,      // encrypted
    unreadable,  // not a PDF poppler can open, or one without pages
  };
  State state = State::unreadable;
  Layout layout;
};

// Images go to `image_dir`, which must exist.
DocumentLayout analyze_document(const std::filesystem::path& file, const std::filesystem::path& image_dir);

}  // namespace vmr::service::translation
