// The HTTP facility: carries the page's requests to the service and streams the answers back.
//
// Operations (all answered on the main thread, through the bridge):
//   fetch {method, url, headers: [[name, value]...], body: base64|null} -> {rid}
//       creates a request; nothing is sent yet. URLs outside the HTTP scope are refused here.
//   fetch_send {rid} -> {status, statusText, url, headers}
//       sends it and answers once the final response head has arrived (redirects are followed
//       inside the scope only; a redirect out of it fails the request).
//   fetch_read_body {rid} -> {chunk: base64} | {done: true}
//       the body as it arrives: answers at once with everything buffered so far, else waits for the
//       next chunk or the end, so event streams reach the page as they are produced.
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null
//       cancels the transfer; waiting calls fail with "Request cancelled".
//
// Each transfer runs libcurl on a worker thread of its own; a slow reader holds the transfer back
// (bounded buffer) instead of letting memory grow. Main thread only, apart from the workers.
#pragma once

#include <functional>
#include <memory>

#include "bridge/bridge.h"
#include "scope/http_scope.h"

namespace vmr {

class HttpFacility {
 public:
  // Runs a task on the main thread (a GLib idle source in the host; a queue in tests).
  using PostToMain = std::function<void(std::function<void()>)>;

  HttpFacility(HttpScope scope, PostToMain post);
  ~HttpFacility();  // cancels every transfer and waits briefly for the workers to stop
  HttpFacility(const HttpFacility&) = delete;
  HttpFacility& operator=(const HttpFacility&) = delete;

  void register_ops(Bridge& bridge);

  // Cancels every transfer, answering whatever waits on one with "Request cancelled": the page that
  // made them is gone (reloaded, or its web process ended).
  void cancel_all();

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace vmr
