// Where a point of a page as the reader shows it lies in the page's own PDF coordinates.
//
// The reader shows a page's visible box (its CropBox within its MediaBox) turned by the page's
// /Rotate, and anchors marks in fractions of that picture with the origin at its top-left corner; PDF
// annotations are placed in the page's default user space, origin bottom-left, before the turn.
#pragma once

namespace vmr::service::library {

struct PdfPoint {
  double x = 0;
  double y = 0;
};

struct PageFrame {
  // The visible box in default user space, normalised so that llx <= urx and lly <= ury.
  double llx = 0;
  double lly = 0;
  double urx = 0;
  double ury = 0;
  // Clockwise quarter turns applied when the page is shown: 0, 90, 180 or 270.
  int rotate = 0;
};

// A /Rotate value as one of 0, 90, 180, 270 (negative and large multiples of 90 included); values
// that are not multiples of 90 count as 0, as viewers treat them.
int normalised_rotation(long long rotate);

// The point at fractions (`across`, `down`) of the shown page, both 0..1 from its top-left corner.
PdfPoint to_pdf(const PageFrame& frame, double across, double down);

}  // namespace vmr::service::library
