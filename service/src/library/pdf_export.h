// The annotated copy of a paper's PDF: the reader's marks fixed into the file as standard PDF
// annotations, so that any viewer shows them. Written with qpdf; the original file is never changed.
//
// On each mark's page, after the annotations the page already has:
// - highlights, underlines and strike-throughs become /Highlight, /Underline and /StrikeOut
//   annotations with one quadrilateral (/QuadPoints) per rectangle, /Rect around them all, and /C the
//   mark's colour;
// - notes become /Text annotations (a note icon) beside the top-left corner of their first rectangle, with
//   /Contents the comment and /T "Vellumora", which is how the shared-paper viewer recognises them.
// Rectangles are taken as fractions of the page as shown: its CropBox (within its MediaBox), turned by
// its /Rotate. Marks on pages the document lacks are left out.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "core/unique_fd.h"
#include "library/annotation.h"

namespace vmr::service::library {

// The title every exported annotation carries.
inline constexpr const char* kExportedAnnotationTitle = "Vellumora";

// Writes the annotated copy of the PDF open in `pdf` (read from its start; the descriptor is closed)
// to the file open in `out`, from its current position; `out` stays the caller's. Neither file is
// held in memory: qpdf reads objects as it needs them and copies streams through. Fails with qpdf's
// reason when the PDF cannot be read (damaged beyond repair, or locked with a password) or written.
vmr::Status write_annotated_pdf(vmr::UniqueFd pdf, const std::vector<Annotation>& annotations, int out);

}  // namespace vmr::service::library
