// The one window of the client, labelled "main": a web view filling the window, running under a
// title area of its own. The window buttons float over the page's top-left corner (the page keeps
// that corner free and provides the drag strip); no title text is shown.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace vmr {

inline constexpr std::string_view kMainWindowLabel = "main";

struct MainWindow {
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list; destroyed on close
  WebKitWebView* view = nullptr;
};

// Creates the window and its web view (not yet showing anything). With `automation`, the view is
// marked as controlled by automation so a WebDriver session can drive it. Navigation is allowed to
// the interface's own origin and to `navigable_origins`.
MainWindow create_main_window(WebKitWebContext* context, bool automation,
                              std::vector<std::string> navigable_origins);

// The window registered under `label`, or nullptr.
GtkWindow* find_window(std::string_view label);

// Brings the main window forward: restore, show, focus. Each step is tried even if one fails;
// nothing is reported. Does nothing when there is no main window.
void focus_main_window();

}  // namespace vmr
