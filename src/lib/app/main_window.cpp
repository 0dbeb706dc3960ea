#include "app/main_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_origin.h"
#include "app/rendering_compat.h"
#include "url/url.h"

namespace vmr {
namespace {

constexpr int kWidth = 1280, kHeight = 820, kMinWidth = 980, kMinHeight = 640;
// The window buttons sit this far from the window's left and top edges.
constexpr int kButtonsLeft = 18, kButtonsTop = 22;
constexpr const char* kLabelKey = "vmr-window-label";

// A link to one of the interface's own blobs ("blob:vellumora-app://app/<id>"): the interface saves
// files through such links.
bool is_own_blob(std::string_view uri) {
  constexpr std::string_view kBlob = "blob:";
  if (!uri.starts_with(kBlob)) return false;
  auto inner = Url::parse(uri.substr(kBlob.size()));
  return inner && inner.value().origin() == kAppOrigin;
}

// Navigation (of the page or of a frame: WebKit does not say which) may go only to the interface's
// own origin and to the origins the content-security policy lets the page frame (the service and
// the payment provider); a stray link elsewhere is refused, and new windows are never opened. A
// link to one of the interface's own blobs is saved as a download, never shown in place of the
// interface. Only the interface's own origin gets the bridge.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto& navigable = *static_cast<const std::vector<std::string>*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (is_own_blob(uri ? uri : "")) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  auto url = Url::parse(uri ? uri : "");
  const bool allowed = (url && std::ranges::find(navigable, url.value().origin()) != navigable.end()) ||
                       std::string_view(uri ? uri : "") == "about:blank";
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* window_buttons() {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), "close,minimize,maximize:");
  gtk_widget_set_halign(bar, GTK_ALIGN_START);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_margin_start(bar, kButtonsLeft - 6);
  gtk_widget_set_margin_top(bar, kButtonsTop - 16);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css,
      "headerbar { background: transparent; border: none; box-shadow: none; min-height: 0; padding: 0; }", -1,
      nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return bar;
}

}  // namespace

MainWindow create_main_window(WebKitWebContext* context, bool automation,
                              std::vector<std::string> navigable_origins) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(std::string(kMainWindowLabel).c_str()),
                         g_free);
  gtk_window_set_title(GTK_WINDOW(window), "Vellumora");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  // A title bar that is never shown: the window keeps its frame, shadow and buttons (below) but has
  // no title row, so the page reaches the top edge.
  GtkWidget* no_title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_no_show_all(no_title, TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(window), no_title);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  choose_compositing(settings);
  auto navigable = std::make_unique<std::vector<std::string>>(std::move(navigable_origins));
  navigable->emplace_back(kAppOrigin);
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), navigable.release(),
      [](gpointer data, GClosure*) { delete static_cast<std::vector<std::string>*>(data); }, GConnectFlags{});
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);

  GtkWidget* overlay = gtk_overlay_new();
  // The minimum applies to the page's area; the window adds its own frame around it.
  gtk_widget_set_size_request(overlay, kMinWidth, kMinHeight);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window_buttons());
  gtk_container_add(GTK_CONTAINER(window), overlay);
  return MainWindow{GTK_WINDOW(window), view};
}

GtkWindow* find_window(std::string_view label) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    const auto* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), kLabelKey));
    if (tag && label == tag) found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

void focus_main_window() {
  GtkWindow* window = find_window(kMainWindowLabel);
  if (!window) return;
  gtk_window_deiconify(window);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

}  // namespace vmr
