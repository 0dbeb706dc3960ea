// The folder picker of the Linux backend: the only part of it that needs GTK.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/linux/linux_platform.h"

namespace vmr {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::optional<std::filesystem::path> LinuxPlatform::pick_folder(std::string_view title) {
  const std::string owned_title(title);
  // The native chooser goes through the desktop portal where there is one (sandboxed or asked for
  // by GTK_USE_PORTAL) and falls back to GTK's own dialog otherwise.
  const std::unique_ptr<GtkFileChooserNative, ObjectUnref> chooser(gtk_file_chooser_native_new(
      owned_title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser.get()), TRUE);

  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT) return std::nullopt;
  const std::unique_ptr<gchar, GFree> folder(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get())));
  if (!folder) return std::nullopt;
  return std::filesystem::path(folder.get());
}

}  // namespace vmr
