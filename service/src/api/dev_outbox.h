// GET /api/_dev/outbox?email=<address>: the code messages the outbox holds for an address, for
// development and end-to-end tests. Served only when the service runs with --dev-outbox.
//
// Answers {"messages": [{"to", "purpose", "code", "sent_at"}, ...]}, oldest first; 400 when the
// address is missing or malformed.
#pragma once

#include "http/router.h"
#include "mail/delivery_queue.h"
#include "mail/outbox.h"

namespace vmr::service::api {

// `outbox` and `queue` (the queue feeding the outbox; may be null) must outlive the router.
void add_dev_outbox_routes(http::Router& router, const mail::Outbox& outbox, mail::DeliveryQueue* queue);

}  // namespace vmr::service::api
