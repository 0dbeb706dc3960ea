// Saving what the page downloads: an `<a download>` link to one of the interface's own blobs (the
// reader's downloads and exports), or a service answer sent as an attachment.
//
// The file goes straight into the user's downloads folder under a name no other file has ("a.pdf",
// "a (1).pdf", …), and the page is told through a "vellumora-download" event on `window` whose detail
// is {state: "saved", name, path} or {state: "failed", name, message}.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "core/result.h"

namespace vmr {

// Handles every download of `context`; `view` is told about those that have no view of their own.
void handle_downloads(WebKitWebContext* context, WebKitWebView* view);

// The downloads folder, created when missing: $XDG_DOWNLOAD_DIR when it is an absolute path, else
// the desktop's configured downloads folder, else ~/Downloads.
Result<std::filesystem::path> downloads_folder();

}  // namespace vmr
