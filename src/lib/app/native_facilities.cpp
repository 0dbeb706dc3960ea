/*
 * Registers the page's facility operations on the bridge under the names app, window and process.
 * Each window operation first resolves its target through window_for, which answers the reply
 * itself on failure, so a handler given no window just returns. The app values are fixed at
 * registration. A restart replaces the process image, so its reply is used only when that fails.
 */
#include "app/native_facilities.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "app/main_window.h"
#include "app/release_identity.h"
#include "build_settings.h"
#include "core/errno_error.h"

namespace vmr {
namespace {

using nlohmann::json;

// Window operations name their window by label; only "main" exists.
GtkWindow* window_for(const json& args, const ReplyPtr& reply) {
  // A missing label means the main window, while a label of another JSON type is refused. Each
  // path that returns nullptr has already failed the reply, so callers must not answer it again.
  const auto label = args.find("label");
  if (label != args.end() && !label->is_string()) {
    reply->fail("invalid args: `label` must be a string");
    return nullptr;
  }
  const std::string name = label == args.end() ? std::string(kMainWindowLabel) : label->get<std::string>();
  GtkWindow* window = find_window(name);
  if (!window) reply->fail("window not found: " + name);
  return window;
}

// The query is copied into the handler because the handler outlives this call.
template <class Query>
Bridge::FacilityOp window_query(Query query) {
  return [query](const json& args, ReplyPtr reply) {
    if (GtkWindow* window = window_for(args, reply)) reply->ok(query(window));
  };
}

void start_dragging(const json& args, ReplyPtr reply) {
  GtkWindow* window = window_for(args, reply);
  if (!window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return reply->fail("no pointer device");
  gint x = 0, y = 0;
  // The position is in root window coordinates, as the move drag expects; the 1 below is the
  // primary mouse button. The reply goes out once the drag has been requested, not when it ends.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  reply->ok(nullptr);
}

// The window manager carries out the change later, so an is_maximized query straight after the
// reply may still give the old state.
void toggle_maximize(const json& args, ReplyPtr reply) {
  GtkWindow* window = window_for(args, reply);
  if (!window) return;
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
  reply->ok(nullptr);
}

}  // namespace

void register_native_facilities(Bridge& bridge, NativeFacilityContext context) {
  auto shared = std::make_shared<const NativeFacilityContext>(std::move(context));
  auto constant = [](json value) { return [value](const json&, ReplyPtr reply) { reply->ok(value); }; };
  bridge.add_facility_op("app", "name", constant(std::string(settings::kProductName)));
  bridge.add_facility_op("app", "version", constant(std::string(release_version())));
  bridge.add_facility_op("app", "identifier", constant(std::string(settings::kIdentifier)));

  // gboolean is an int, so without the comparison the page would get 1 or 0 instead of true or
  // false.
  bridge.add_facility_op("window", "is_maximized",
                         window_query([](GtkWindow* w) { return json(gtk_window_is_maximized(w) != 0); }));
  bridge.add_facility_op("window", "is_focused",
                         window_query([](GtkWindow* w) { return json(gtk_window_is_active(w) != 0); }));
  bridge.add_facility_op("window", "title",
                         window_query([](GtkWindow* w) { return json(gtk_window_get_title(w)); }));
  bridge.add_facility_op("window", "scale_factor", window_query([](GtkWindow* w) {
                           return json(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
                         }));
  // Sizes are in logical pixels: 800 by 600 at scale factor 2 covers 1600 by 1200 device pixels.
  bridge.add_facility_op("window", "inner_size", window_query([](GtkWindow* w) {
                           gint width = 0, height = 0;
                           gtk_window_get_size(w, &width, &height);
                           return json{{"width", width}, {"height", height}};
                         }));
  bridge.add_facility_op("window", "start_dragging", start_dragging);
  bridge.add_facility_op("window", "toggle_maximize", toggle_maximize);

  bridge.add_facility_op("process", "restart", [shared](const json&, ReplyPtr reply) {
    // After an update the new build is started, not the one this process was loaded from. The
    // single-instance lock and socket are close-on-exec, so the new image takes them over cleanly.
    const auto replacement = shared->restart_executable ? shared->restart_executable() : std::nullopt;
    const std::string executable = replacement.value_or("/proc/self/exe");
    std::vector<std::string> args = shared->launch_argv;
    if (replacement && !args.empty()) args[0] = *replacement;
    // These pointers refer into args, which must stay unchanged until execv; the closing null
    // marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
    reply->fail(errno_error(errno, "restart").message);  // reached only when exec failed
  });
}

}  // namespace vmr
