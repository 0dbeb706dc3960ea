/*
 * Saves a web context's downloads to disk and reports the outcome to the page. For a new download,
 * on_download_started attaches a DownloadState and connects the handlers that share it: one
 * reserves the file, one records a failure, one reports. WebKit emits "finished" after "failed" as
 * well, so only on_finished tells the page, and it does so once.
 */
#include "app/downloads.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "app/gobject_ptr.h"
#include "downloads/download_target.h"

namespace vmr {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStateKey = "vmr-download-state";
constexpr const char* kPageEvent = "vellumora-download";

struct DownloadState {
  WebKitWebView* fallback_view = nullptr;
  std::string name;  // the saved file's name, else the suggested one
  fs::path path;     // empty until a file was reserved
  std::string failure;
  bool failed = false;
};

// Works only once on_download_started has attached the state; there is no null check.
DownloadState& state_of(WebKitDownload* download) {
  return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

void tell_page(WebKitDownload* download, const nlohmann::json& detail) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) view = state_of(download).fallback_view;
  if (!view) return;
  // The dump is pure ASCII, and bytes that are not UTF-8, possible in file names, are replaced
  // instead of making it throw.
  const std::string script =
      "window.dispatchEvent(new CustomEvent(\"" + std::string(kPageEvent) +
      "\", { detail: " + detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + " }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadState& state = state_of(download);
  state.name = suggested ? suggested : "";
  auto folder = downloads_folder();
  auto reserved =
      folder ? reserve_download_file(folder.value(), state.name) : Result<fs::path>(folder.error());
  if (!reserved) {
    // Set before cancelling: the cancel leads to on_failed, which keeps a reason already present.
    // `path` is still empty, so no file is removed there.
    state.failure = reserved.error().message;
    webkit_download_cancel(download);
    return TRUE;
  }
  state.path = reserved.value();
  // The reserved name can differ from the suggested one, as in "a (1).pdf", and the page should
  // get the real one.
  state.name = state.path.filename().string();
  GCharPtr uri(g_filename_to_uri(state.path.c_str(), nullptr, nullptr));
  // The file was created empty to reserve its name; the download replaces it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState& state = state_of(download);
  state.failed = true;
  if (state.failure.empty()) state.failure = error ? error->message : "download failed";
  // Nothing useful is left under the reserved name.
  if (!state.path.empty()) {
    // The error_code overload keeps a failed removal from throwing through GLib's C code.
    std::error_code ignored;
    fs::remove(state.path, ignored);
  }
}

void on_finished(WebKitDownload* download, gpointer) {
  const DownloadState& state = state_of(download);
  if (state.failed)
    return tell_page(download, {{"state", "failed"}, {"name", state.name}, {"message", state.failure}});
  tell_page(download, {{"state", "saved"}, {"name", state.name}, {"path", state.path.native()}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer view) {
  auto state = std::make_unique<DownloadState>();
  state->fallback_view = static_cast<WebKitWebView*>(view);
  // Attached before the handlers are connected, since they all read it; the download frees it when
  // it is destroyed itself.
  g_object_set_data_full(G_OBJECT(download), kStateKey, state.release(),
                         [](gpointer data) { delete static_cast<DownloadState*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

// Unset, empty and relative values all give nullopt, so the caller moves on to its next choice.
std::optional<fs::path> absolute_env_path(const char* name) {
  const char* value = g_getenv(name);
  if (!value || !*value || !g_path_is_absolute(value)) return std::nullopt;
  return fs::path(value);
}

}  // namespace

// `view` is passed on without taking a reference, so it must outlive the downloads that fall back
// to it.
void handle_downloads(WebKitWebContext* context, WebKitWebView* view) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), view);
}

Result<fs::path> downloads_folder() {
  std::optional<fs::path> folder = absolute_env_path("XDG_DOWNLOAD_DIR");
  if (!folder) {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (configured && *configured) folder = fs::path(configured);
  }
  if (!folder) folder = fs::path(g_get_home_dir()) / "Downloads";
  std::error_code ec;
  // A folder that already exists is no error, so `ec` means that it could not be created.
  fs::create_directories(*folder, ec);
  if (ec) return Error{folder->string() + ": " + ec.message()};
  return *folder;
}

}  // namespace vmr
