// How the web view composites, chosen for the machine it runs on.
//
// Without a GPU render node (virtual displays, remote sessions, machines without a GPU driver),
// WebKitGTK's GL compositing falls back to a software GL implementation that maps a large LLVM
// runtime into the web process: measured on such a machine, the web process used about 210 MiB
// instead of about 115 MiB and painted first about 0.8 s later than with compositing off. The
// interface is a document UI that needs no 3-D transforms, so there we turn GL compositing off.
// Where a render node exists, WebKit's default stays.
#pragma once

#include <webkit2/webkit2.h>

namespace vmr {

void choose_compositing(WebKitSettings* settings);

}  // namespace vmr
