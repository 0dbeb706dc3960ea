#include "library/pdf_export.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "library/page_frame.h"

namespace vmr::service::library {
namespace {

using Object = QPDFObjectHandle;

// Annotation flags (ISO 32000-1, 12.5.3).
constexpr int kPrint = 4;
constexpr int kNoZoom = 8;
constexpr int kNoRotate = 16;
// A note icon's side, in default user space units (points).
constexpr double kNoteIconSize = 20;
// Room around the quadrilaterals, so that an underline's stroke stays inside /Rect.
constexpr double kMarkMargin = 1;
// US Letter: what a page without a usable MediaBox is shown as.
constexpr PageFrame kLetter{0, 0, 612, 792, 0};

// Coordinates go out rounded to three places; /Rect is computed from the rounded values, so that every
// quadrilateral lies inside it exactly as written (viewers drop quadrilaterals that stick out).
double rounded(double value) { return std::round(value * 1000) / 1000; }
Object number(double value) { return Object::newReal(rounded(value), 3); }

std::optional<PageFrame> box_of(Object box) {
  if (!box.isRectangle()) return std::nullopt;
  Object::Rectangle r = box.getArrayAsRectangle();
  PageFrame frame{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                  std::max(r.lly, r.ury), 0};
  if (frame.urx - frame.llx <= 0 || frame.ury - frame.lly <= 0) return std::nullopt;
  return frame;
}

// The visible box (the CropBox clipped to the MediaBox, as viewers show it) and the turn.
PageFrame frame_of(QPDFPageObjectHelper& page) {
  PageFrame frame = box_of(page.getAttribute("/MediaBox", false)).value_or(kLetter);
  if (std::optional<PageFrame> crop = box_of(page.getAttribute("/CropBox", false))) {
    PageFrame clipped{std::max(frame.llx, crop->llx), std::max(frame.lly, crop->lly),
                      std::min(frame.urx, crop->urx), std::min(frame.ury, crop->ury), 0};
    if (clipped.urx > clipped.llx && clipped.ury > clipped.lly) frame = clipped;
  }
  long long rotate = 0;
  if (page.getAttribute("/Rotate", false).getValueAsInt(rotate)) frame.rotate = normalised_rotation(rotate);
  return frame;
}

// "#RRGGBB" as the three components of a DeviceRGB colour.
Object color_of(const std::string& color) {
  unsigned red = 0, green = 0, blue = 0;
  if (color.size() != 7 || std::sscanf(color.c_str(), "#%02x%02x%02x", &red, &green, &blue) != 3) {
    red = green = blue = 0;
  }
  return Object::newArray({number(red / 255.0), number(green / 255.0), number(blue / 255.0)});
}

struct Bounds {
  double llx = INFINITY, lly = INFINITY, urx = -INFINITY, ury = -INFINITY;
  void add(double x, double y) {
    llx = std::min(llx, x);
    lly = std::min(lly, y);
    urx = std::max(urx, x);
    ury = std::max(ury, y);
  }
  Object rect(double margin) const {
    return Object::newArray(
        {number(llx - margin), number(lly - margin), number(urx + margin), number(ury + margin)});
  }
};

Object base_annotation(const char* subtype, const Annotation& annotation, Object page, int flags) {
  Object dict = Object::newDictionary();
  dict.replaceKey("/Type", Object::newName("/Annot"));
  dict.replaceKey("/Subtype", Object::newName(subtype));
  dict.replaceKey("/P", page);
  dict.replaceKey("/F", Object::newInteger(flags));
  dict.replaceKey("/C", color_of(annotation.color));
  dict.replaceKey("/T", Object::newUnicodeString(kExportedAnnotationTitle));
  dict.replaceKey("/NM", Object::newUnicodeString("vellumora-annotation-" + std::to_string(annotation.id)));
  return dict;
}

const char* markup_subtype(AnnotationKind kind) {
  switch (kind) {
    case AnnotationKind::underline:
      return "/Underline";
    case AnnotationKind::strikethrough:
      return "/StrikeOut";
    default:
      return "/Highlight";
  }
}

// One quadrilateral per rectangle, its corners in the order viewers expect: the upper left, upper
// right, lower left and lower right corner of the text as it reads.
Object markup(const Annotation& annotation, const PageFrame& frame, Object page) {
  Object quads = Object::newArray();
  Bounds bounds;
  for (const PageRect& r : annotation.rects) {
    for (auto [across, down] :
         {std::pair{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}}) {
      PdfPoint point = to_pdf(frame, across, down);
      quads.appendItem(number(point.x));
      quads.appendItem(number(point.y));
      bounds.add(rounded(point.x), rounded(point.y));
    }
  }
  Object dict = base_annotation(markup_subtype(annotation.kind), annotation, page, kPrint);
  dict.replaceKey("/Rect", bounds.rect(kMarkMargin));
  dict.replaceKey("/QuadPoints", quads);
  return dict;
}

// A note icon just left of the first rectangle's top-left corner, so that it hides none of the marked
// text, kept inside the visible box.
Object note(const Annotation& annotation, const PageFrame& frame, Object page) {
  const PageRect& first = annotation.rects.front();
  PdfPoint corner = to_pdf(frame, first.x, first.y);
  double left =
      std::clamp(corner.x - kNoteIconSize, frame.llx, std::max(frame.llx, frame.urx - kNoteIconSize));
  double top = std::clamp(corner.y, std::min(frame.ury, frame.lly + kNoteIconSize), frame.ury);
  Object dict = base_annotation("/Text", annotation, page, kPrint | kNoZoom | kNoRotate);
  dict.replaceKey("/Rect", Object::newArray({number(left), number(top - kNoteIconSize),
                                             number(left + kNoteIconSize), number(top)}));
  dict.replaceKey("/Contents", Object::newUnicodeString(annotation.comment.value_or("")));
  dict.replaceKey("/Name", Object::newName("/Comment"));
  dict.replaceKey("/Open", Object::newBool(false));
  return dict;
}

// The page's own /Annots array, made one (or unshared) where needed, so that additions stay on this
// page and keep what it had.
Object page_annotations(Object page) {
  Object annots = page.getKey("/Annots");
  if (!annots.isArray()) {
    annots = Object::newArray();
  } else if (annots.isIndirect()) {
    annots = annots.shallowCopy();
  } else {
    return annots;
  }
  page.replaceKey("/Annots", annots);
  return annots;
}

void add_annotations(QPDF& pdf, const std::vector<Annotation>& annotations) {
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  for (const Annotation& annotation : annotations) {
    if (annotation.page < 1 || annotation.page > static_cast<std::int64_t>(pages.size()) ||
        annotation.rects.empty()) {
      continue;
    }
    QPDFPageObjectHelper& page = pages[static_cast<std::size_t>(annotation.page - 1)];
    PageFrame frame = frame_of(page);
    Object page_object = page.getObjectHandle();
    Object dict = annotation.kind == AnnotationKind::note ? note(annotation, frame, page_object)
                                                          : markup(annotation, frame, page_object);
    page_annotations(page_object).appendItem(pdf.makeIndirectObject(dict));
  }
}

}  // namespace

vmr::Status write_annotated_pdf(vmr::UniqueFd pdf, const std::vector<Annotation>& annotations, int out) {
  using Stream = std::unique_ptr<FILE, int (*)(FILE*)>;
  Stream file(::fdopen(pdf.get(), "rb"), &std::fclose);
  if (!file) return vmr::Error{"the stored PDF cannot be opened as a stream"};
  pdf.release();  // the stream owns the descriptor now
  // A descriptor of its own for the output stream, sharing `out`'s position, so that closing the
  // stream leaves `out` open.
  vmr::UniqueFd copy(::fcntl(out, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return vmr::Error{"the export file cannot be opened as a stream"};
  Stream output(::fdopen(copy.get(), "wb"), &std::fclose);
  if (!output) return vmr::Error{"the export file cannot be opened as a stream"};
  copy.release();
  try {
    QPDF document;
    // A damaged file that qpdf repairs is exported as repaired; its complaints are no news to anyone.
    document.setSuppressWarnings(true);
    document.processFile("stored paper", file.release(), true);  // qpdf closes it
    add_annotations(document, annotations);
    QPDFWriter writer(document);
    writer.setOutputFile("annotated paper", output.get(), false);
    writer.write();
  } catch (const QPDFExc& error) {
    if (error.getErrorCode() == qpdf_e_password) return vmr::Error{"the PDF is locked with a password"};
    return vmr::Error{error.what()};
  } catch (const std::exception& error) {
    return vmr::Error{error.what()};
  }
  if (std::fclose(output.release()) != 0) return vmr::Error{"the export file cannot be written"};
  return vmr::Ok{};
}

}  // namespace vmr::service::library
