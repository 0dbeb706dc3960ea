// Turns a Reply into the response the connection sends: whole bodies (gzip-compressed when the
// client accepts it and it pays), files (streamed from their descriptor, single ranges as 206) and
// streams (chunked, from a PushStream; legacy producers are started on the worker pool).
#pragma once

#include "http/raw_request.h"
#include "http/reply.h"
#include "http/server_core.h"

struct MHD_Connection;
struct MHD_Response;

namespace vmr::service::http {

// Null when the response could not be made. `status` is the status to send (a range request can
// change it to 206 or 416).
MHD_Response* make_response(Reply& reply, const RawRequest& request, ServerCore& core,
                            MHD_Connection* connection, int& status);

}  // namespace vmr::service::http
