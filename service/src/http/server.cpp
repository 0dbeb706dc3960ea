/*
 * Runs the libmicrohttpd event loop and connects it to the request exchanges, the connection
 * deadlines and the worker pool. bind() prepares the listening socket; run() hands it to the
 * daemon, sleeps until stop() sets stopping_, then does the teardown on its own thread while
 * stop() waits for running_ to fall. For each request the loop calls on_uri, then on_request
 * several times, then on_completed, with the Exchange carried between them in the context pointer.
 * Both state flags are guarded by state_mutex_.
 */
#include "http/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "http/connection_deadlines.h"
#include "http/exchange.h"
#include "http/server_core.h"

namespace vmr::service::http {
namespace {

using Clock = std::chrono::steady_clock;

// How long stopping waits for running handlers before it closes their connections.
constexpr std::chrono::milliseconds kStopGrace{1000};

// Each open stream and slow client holds a descriptor: allow as many as the system lets this process.
void raise_descriptor_limit() {
  rlimit limit{};
  // Raises the soft limit to the hard limit, which needs no privilege. A failure is ignored and
  // the old limit stays in force.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

vmr::Error listen_error(const std::string& host, int port, int error) {
  return vmr::Error{"cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(error)};
}

// The request's state travels through the event loop as an owning pointer to a shared Exchange,
// because a worker may still hold the exchange when the connection ends.
using ExchangeBox = std::shared_ptr<Exchange>;

}  // namespace

struct Server::Callbacks {
  // Creates the exchange as soon as the URI is known, before the headers are parsed. What is
  // returned is a heap-allocated shared_ptr, since the C interface can carry only a plain pointer.
  static void* on_uri(void* cls, const char* uri, MHD_Connection*) {
    auto& server = *static_cast<Server*>(cls);
    auto box =
        std::make_unique<ExchangeBox>(std::make_shared<Exchange>(*server.core_, uri != nullptr ? uri : ""));
    return box.release();  // reclaimed in on_completed
  }

  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char*, const char* upload_data, std::size_t* upload_data_size,
                               void** context) {
    auto& server = *static_cast<Server*>(cls);
    if (*context == nullptr) *context = on_uri(cls, url, connection);
    Exchange& exchange = **static_cast<ExchangeBox*>(*context);
    // libmicrohttpd makes the first call for a request once the headers are in, before handing
    // over any body. From here the client has body_deadline to send the rest.
    if (!exchange.begun()) {
      server.deadlines_->set(connection, Clock::now() + server.core_->limits.body_deadline);
      return static_cast<MHD_Result>(exchange.begin(connection, method));
    }
    // A non-zero size means another piece of the body; the later call with size zero marks its
    // end.
    if (*upload_data_size > 0)
      return static_cast<MHD_Result>(exchange.take_body(upload_data, *upload_data_size));
    // The whole body has arrived, so the deadline moves to a time the clock never reaches: how
    // long the handler takes must not count against the client.
    server.deadlines_->set(connection, Clock::time_point::max());
    return static_cast<MHD_Result>(exchange.body_complete());
  }

  static void on_completed(void* cls, MHD_Connection* connection, void** context,
                           MHD_RequestTerminationCode) {
    auto& server = *static_cast<Server*>(cls);
    // Takes back the box released in on_uri. If a worker still holds its own shared_ptr, the
    // Exchange outlives the box.
    std::unique_ptr<ExchangeBox> box(static_cast<ExchangeBox*>(*context));
    *context = nullptr;
    if (box) (*box)->finished();
    const ServerLimits& limits = server.core_->limits;
    // A kept-alive connection may sit idle and then still needs time to send its next headers, so
    // both allowances are added: 30 s idle and 10 s for headers would give 40 s.
    server.deadlines_->set(connection, Clock::now() + limits.idle_timeout + limits.header_deadline);
  }

  static void on_connection(void* cls, MHD_Connection* connection, void**,
                            MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<Server*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      // The entry must go when the connection closes, because the system may give its descriptor
      // number to a new one.
      server.deadlines_->remove(connection);
      return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    // The first deadline counts from the moment of connecting, so it also covers a client that
    // never sends a byte.
    server.deadlines_->add(connection, info->connect_fd, Clock::now() + server.core_->limits.header_deadline);
  }
};

Server::Server(Router router, StaticSite site, ShutdownSignal& shutdown, ServerLimits limits)
    : core_(std::make_unique<ServerCore>(std::move(router), std::move(site), shutdown, limits)),
      deadlines_(std::make_unique<ConnectionDeadlines>()) {}

Server::~Server() { stop(); }

vmr::Result<int> Server::bind(const std::string& host, int port) {
  raise_descriptor_limit();
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); error != 0) {
    return vmr::Error{"cannot listen on " + host + ":" + std::to_string(port) + ": " + ::gai_strerror(error)};
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  vmr::UniqueFd socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return listen_error(host, port, errno);
  // Address reuse allows a quick restart; SO_REUSEPORT is left off, so that a second service cannot
  // bind the same port and share its connections.
  int yes = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(socket.get(), found->ai_addr, found->ai_addrlen) != 0 ||
      ::listen(socket.get(), core_->limits.listen_backlog) != 0) {
    return listen_error(host, port, errno);
  }
  // With port 0 the system chooses the port, so the real one has to be read back from the socket.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return listen_error(host, port, errno);
  }
  // Members change only after every step has succeeded; an earlier return closes the socket
  // through its UniqueFd. run() needs the family to choose the matching daemon flag.
  ipv6_ = found->ai_family == AF_INET6;
  listener_ = std::move(socket);
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

vmr::Status Server::run() {
  {
    std::lock_guard lock(state_mutex_);
    // A stop() that came before run() wins, and nothing is started. Setting running_ under the
    // same lock means a later stop() will wait for this run.
    if (stopping_) return vmr::Ok{};
    if (!listener_.valid()) return vmr::Error{"the HTTP server has no listening socket"};
    running_ = true;
  }
  const ServerLimits& limits = core_->limits;
  // Suspensions relies on MHD_ALLOW_SUSPEND_RESUME, and MHD_USE_ITC lets other threads wake the
  // polling loop.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC;
  if (ipv6_) flags |= MHD_USE_IPv6;
  // The options are C varargs, which the compiler does not convert, so each value must already
  // have the exact type libmicrohttpd expects; hence the casts to unsigned.
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Callbacks::on_request, this,                                   //
      MHD_OPTION_LISTEN_SOCKET, listener_.get(),                                                  //
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.max_header_bytes,                                //
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits.max_connections),                 //
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(limits.connections_per_address),  //
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idle_timeout.count()),          //
      MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::on_uri, this,                                      //
      MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::on_completed, this,                                //
      MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::on_connection, this,                              //
      MHD_OPTION_END);
  if (daemon == nullptr) {
    std::lock_guard lock(state_mutex_);
    running_ = false;
    // Wakes a stop() that arrived while the daemon was starting and is waiting for running_ to
    // fall.
    state_changed_.notify_all();
    return vmr::Error{"the HTTP server could not start"};
  }
  deadlines_->start();
  {
    std::unique_lock lock(state_mutex_);
    // The predicate also covers a stop() that set the flag before this wait began.
    state_changed_.wait(lock, [this] { return stopping_; });
  }
  tear_down(daemon);
  {
    std::lock_guard lock(state_mutex_);
    running_ = false;
  }
  state_changed_.notify_all();
  return vmr::Ok{};
}

void Server::tear_down(MHD_Daemon* daemon) {
  // 1. No new connections; the daemon hands the listening socket back.
  MHD_socket returned = MHD_quiesce_daemon(daemon);
  // The returned descriptor is the one listener_ already owns. Ownership is given up here so that
  // `quiesced` alone closes it, not both.
  if (returned == listener_.get()) listener_.release();
  vmr::UniqueFd quiesced(returned);
  listener_.reset();
  // 2. Streams end; handlers get a moment to finish and answer.
  core_->cancel_streams();
  core_->pool.stop(kStopGrace);
  // 3. Every waiting connection is resumed (and answered 503 or dropped), then all are closed.
  core_->suspensions.close();
  // libmicrohttpd requires suspended connections to be resumed before it is stopped, and close()
  // has also barred new suspensions.
  MHD_stop_daemon(daemon);
  // The daemon's callbacks use the deadlines, so these stop only once the daemon has.
  deadlines_->stop();
  core_->pool.join();
}

void Server::stop() {
  core_->shutdown.trigger();
  std::unique_lock lock(state_mutex_);
  // Nothing resets this flag, so a stopped server cannot be run again.
  stopping_ = true;
  state_changed_.notify_all();
  state_changed_.wait(lock, [this] { return !running_; });
}

}  // namespace vmr::service::http
