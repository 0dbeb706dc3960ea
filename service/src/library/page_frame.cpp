#include "library/page_frame.h"

namespace vmr::service::library {

int normalised_rotation(long long rotate) {
  if (rotate % 90 != 0) return 0;
  long long turned = rotate % 360;
  if (turned < 0) turned += 360;
  return static_cast<int>(turned);
}

PdfPoint to_pdf(const PageFrame& frame, double across, double down) {
  const double width = frame.urx - frame.llx;
  const double height = frame.ury - frame.lly;
  switch (frame.rotate) {
    case 90:  // the box's left edge is shown at the top, its top edge on the right
      return {frame.llx + down * width, frame.lly + across * height};
    case 180:
      return {frame.urx - across * width, frame.lly + down * height};
    case 270:  // the box's right edge is shown at the top, its bottom edge on the right
      return {frame.urx - down * width, frame.ury - across * height};
    default:
      return {frame.llx + across * width, frame.ury - down * height};
  }
}

}  // namespace vmr::service::library
