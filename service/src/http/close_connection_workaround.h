// Workaround: closing a keep-alive connection after an answer, with cpp-httplib 0.11.
//
// Upstream behaviour: cpp-httplib 0.11.4 (Debian 12's shared library) keeps a connection open after
// any answer a handler writes; neither a "Connection: close" response header nor a handler's 4xx
// closes it. The only way a handler can end the connection is a write failure, which the library
// turns into closing the socket.
//
// Exact trigger: answering a request whose body was not read to the end (a body over the route's
// limit, a body on a route that cannot take it). The unread bytes stay on the connection and are
// parsed as the next request, so the client sees a stray 400 or 414 for its next request.
//
// What this does: sends the complete answer through a content provider that reports failure after
// it has written every byte. The client receives the full response (with "Connection: close"), and
// the library then closes the socket.
//
// When to remove: once the service links a cpp-httplib that closes the connection when a response
// carries "Connection: close" (later releases do); then setting that header is enough.
#pragma once

#include <string>

namespace httplib {
struct Response;
}

namespace vmr::service::http {

// Sets `body` as the response content and arranges for the connection to close once it is written.
void send_then_close(httplib::Response& response, std::string body, const std::string& content_type);

}  // namespace vmr::service::http
