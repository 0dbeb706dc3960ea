// Reading a paper's PDF: file tickets, the file itself, and the export in two variants.
//
//   POST /api/papers/{id}/file-ticket     (bearer, no body) → 200 {"ticket", "expires_in" (seconds)}
//   GET  /api/papers/{id}/file?disposition=inline|attachment&ticket=<ticket>
//        → 200 the PDF bytes. No bearer token is needed with a ticket (api/file_tickets.h); without
//          one the owner's bearer token serves instead. disposition defaults to inline.
//   GET  /api/papers/{id}/export.pdf?variant=original|annotated   (bearer)
//        → 200 the stored PDF ("original"), or a copy with the caller's marks fixed into it
//          ("annotated", library/pdf_export.h), as an attachment named "<name>-notes.pdf".
//
// PDFs are answered as application/pdf with a Content-Disposition that carries the paper's file name,
// and "Cache-Control: no-store". Refusals are {"detail": "..."} in Chinese: 400 (an unknown
// disposition or variant), 401 (neither ticket nor token; a bad token), 403 (a ticket that is
// unknown, expired or for another paper), 404 (the paper is not the caller's, or is gone), 422 (the
// stored PDF cannot be read to make the annotated copy).
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` (with its library) must outlive the router.
void add_paper_reading_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
