// The one place that turns a failure into an HTTP answer: {"detail": "..."} with the status.
#pragma once

#include "http/problem.h"
#include "http/reply.h"

namespace vmr::service::http {

// The answer for `problem`: its status, its headers and the JSON body; "Connection: close" when the
// problem asks for the connection to close after it.
Reply problem_reply(const Problem& problem);

}  // namespace vmr::service::http
