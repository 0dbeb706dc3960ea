/*
 * Serves handed-over launches as GLib sources on one main context. When the listening socket
 * becomes readable, accept_pending gives each admitted connection a read source and a timer;
 * whichever finishes first calls close, which removes both and frees the connection. All of this
 * happens in callbacks of that context, so the connection map has no lock.
 */
#include "single_instance/launch_listener.h"

#include <glib-unix.h>

namespace vmr {

// Its address is both the map key and the callback data of its two sources, so it must stay in
// place until both are destroyed.
struct LaunchListener::Connection {
  LaunchListener* owner;
  UniqueFd fd;
  LaunchMessage message;
  GSource* read_source = nullptr;
  GSource* timer = nullptr;
};

namespace {

// The context takes its own reference when attaching; the one from creation stays with the caller
// until destroy drops it.
GSource* attach(GSource* source, GMainContext* context) {
  g_source_attach(source, context);
  return source;
}

// Destroying a source detaches it from the context, so its callback does not run again; the unref
// then gives up our reference. Clearing the pointer makes a second call do nothing.
void destroy(GSource*& source) {
  if (!source) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

LaunchListener::LaunchListener(const SingleInstance& instance, OnLaunch on_launch,
                               std::chrono::milliseconds connection_time)
    : instance_(instance),
      on_launch_(std::move(on_launch)),
      connection_time_(connection_time),
      context_(g_main_context_ref_thread_default()) {
  listener_source_ = attach(g_unix_fd_source_new(instance_.listen_fd(), G_IO_IN), context_);
  g_source_set_callback(listener_source_, G_SOURCE_FUNC(&LaunchListener::on_listener), this, nullptr);
}

LaunchListener::~LaunchListener() {
  while (!connections_.empty()) close(*connections_.begin()->second);
  destroy(listener_source_);
  g_main_context_unref(context_);
}

gboolean LaunchListener::on_listener(gint, GIOCondition, gpointer self) {
  static_cast<LaunchListener*>(self)->accept_pending();
  return G_SOURCE_CONTINUE;
}

void LaunchListener::accept_pending() {
  // Drains the whole queue on each wake-up. Refused peers and those past the limit are skipped
  // without leaving the loop, so with 16 open the 17th is dropped and the next is still taken off
  // the queue.
  while (std::optional<UniqueFd> peer = instance_.accept_peer()) {
    if (!peer->valid() || connections_.size() >= kMaxOpenConnections) continue;  // closed here
    auto connection = std::make_unique<Connection>(Connection{this, std::move(*peer), {}});
    Connection* raw = connection.get();
    raw->read_source =
        attach(g_unix_fd_source_new(raw->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR)),
               context_);
    g_source_set_callback(raw->read_source, G_SOURCE_FUNC(&LaunchListener::on_readable), raw, nullptr);
    raw->timer = attach(g_timeout_source_new(static_cast<guint>(connection_time_.count())), context_);
    g_source_set_callback(raw->timer, &LaunchListener::on_time_up, raw, nullptr);
    connections_.emplace(raw, std::move(connection));
  }
}

gboolean LaunchListener::on_readable(gint, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  const LaunchMessage::Progress progress = connection->message.read_from(connection->fd.get());
  // The timer is not restarted here, so a peer that sends a byte now and then still has to finish
  // within connection_time_ of being accepted.
  if (progress == LaunchMessage::Progress::kMore) return G_SOURCE_CONTINUE;
  LaunchListener& owner = *connection->owner;
  std::optional<LaunchRequest> request;
  // The request must be taken out before close, which frees the message it is parsed from.
  if (progress == LaunchMessage::Progress::kComplete) request = connection->message.request();
  owner.close(*connection);  // `connection` is gone from here on
  if (request) owner.on_launch_(std::move(*request));
  return G_SOURCE_REMOVE;
}

gboolean LaunchListener::on_time_up(gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  connection->owner->close(*connection);
  // close has already destroyed this source, and the return value agrees with that.
  return G_SOURCE_REMOVE;
}

void LaunchListener::close(Connection& connection) {
  destroy(connection.read_source);
  destroy(connection.timer);
  connections_.erase(&connection);
}

}  // namespace vmr
