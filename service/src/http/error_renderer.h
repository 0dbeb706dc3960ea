// The one place that turns a failure into an HTTP response: {"detail": "..."} with the status.
#pragma once

#include "http/problem.h"

namespace httplib {
struct Response;
}

namespace vmr::service::http {

// Writes `problem` into `response`: status, its headers and the JSON body; when the problem asks for
// it, the connection closes after the response.
void render_problem(httplib::Response& response, const Problem& problem);

// For error statuses the server library sets by itself (an unparsable request, an unknown method, an
// overlong URI): gives the response the same JSON body. A response that already has content is left
// alone. The library's 414 is answered as 400, like every other malformed request target.
void render_library_error(httplib::Response& response);

}  // namespace vmr::service::http
