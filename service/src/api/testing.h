// Endpoints for end-to-end tests only, served when the service runs with --test-endpoints:
//
//   GET  /api/_test/stream?chunks=N&interval_ms=M   an event stream of N chunks "data: chunk <i>\n\n"
//        (1..100, default 3), M milliseconds apart (0..2000, default 100), each sent as it is made
//   GET  /api/_test/events   an event stream that stays open, holding no thread, until the client leaves
//   GET  /api/_test/status/{code}   answers that status (200..599): 204 and 304 without a body,
//        others with {"detail": "status <code>"}
//   POST /api/_test/echo   answers {"method", "headers": {lower-case name: value}, "body": <text>}
#pragma once

#include "http/router.h"
#include "http/shutdown_signal.h"

namespace vmr::service::api {

// `shutdown` ends running streams early; it must outlive the router.
void add_testing_routes(http::Router& router, const http::ShutdownSignal& shutdown);

}  // namespace vmr::service::api
