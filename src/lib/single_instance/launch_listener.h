// Takes the launches that later processes hand over, from the GLib main loop, without ever waiting
// for one of them: each connection is read as its bytes arrive and dropped when it is not complete
// within its time (a peer that connects and stays silent holds nothing up), grows past the size
// limit or is not a launch request. At most kMaxOpenConnections are read at once; more are closed
// as they come.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "single_instance/single_instance.h"

namespace vmr {

class LaunchListener {
 public:
  using OnLaunch = std::function<void(LaunchRequest)>;
  static constexpr std::size_t kMaxOpenConnections = 16;
  static constexpr std::chrono::milliseconds kDefaultConnectionTime{1000};

  // Watches `instance`'s socket (which must outlive this object) on the thread-default main context.
  LaunchListener(const SingleInstance& instance, OnLaunch on_launch,
                 std::chrono::milliseconds connection_time = kDefaultConnectionTime);
  ~LaunchListener();
  LaunchListener(const LaunchListener&) = delete;
  LaunchListener& operator=(const LaunchListener&) = delete;

  // Connections accepted and still being read.
  std::size_t open_connections() const { return connections_.size(); }

 private:
  struct Connection;

  static gboolean on_listener(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer connection);
  static gboolean on_time_up(gpointer connection);
  void accept_pending();
  void close(Connection& connection);

  const SingleInstance& instance_;
  OnLaunch on_launch_;
  std::chrono::milliseconds connection_time_;
  GMainContext* context_;
  GSource* listener_source_ = nullptr;
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
};

}  // namespace vmr
