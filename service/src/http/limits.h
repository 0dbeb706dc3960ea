// The bounds every connection is held to, so that slow or hostile clients hit limits instead of the
// service's memory or its workers. Each is a service option (see app/options.h).
#pragma once

#include <chrono>
#include <cstddef>

namespace vmr::service::http {

struct ServerLimits {
  // Request line plus headers, in bytes; also the connection's read buffer.
  std::size_t max_header_bytes = 32 * 1024;
  std::size_t max_header_count = 100;
  // The request target (path and query) as sent.
  std::size_t max_target_bytes = 8 * 1024;
  // A connection with no traffic in either direction for this long is closed.
  std::chrono::seconds idle_timeout{30};
  // From the first byte of a request until its headers are complete; trickling does not extend it.
  std::chrono::seconds header_deadline{10};
  // From the end of the headers until the whole body has arrived.
  std::chrono::seconds body_deadline{300};
  std::size_t connections_per_address = 256;
  std::size_t max_connections = 8192;
  int listen_backlog = 1024;
  // Threads that run handlers (which do blocking database work) and legacy stream producers.
  std::size_t worker_threads = 16;
  // Requests waiting for a worker; beyond this they are answered 503.
  std::size_t max_queued_requests = 4096;
  // Bytes an event stream may hold for a client that does not read; past it the stream is dropped.
  std::size_t max_stream_buffer_bytes = 1024 * 1024;
};

}  // namespace vmr::service::http
