// POST /api/groups/{id}/papers: uploads PDFs into a group, for the signed-in caller (bearer token).
//
// The body is multipart/form-data with one or more files under the field "files" (at most 100, each
// at most 100 MiB; the body as a whole at most 100 MiB plus 1 MiB of multipart overhead). It is read
// as it arrives and each file streamed to disk, never held in memory. Answers 201 with the new
// papers [Paper, ...] in file order, or one refusal for the whole upload, which then stores nothing:
// 400 (a file without a name, empty, not a PDF or unreadable; no files; too many files; a malformed
// body), 404 (the group is not the caller's), 413 (a file or the body over its limit), 415 (not
// multipart). Details are Chinese and name the file.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` (with its library) must outlive the router.
void add_paper_upload_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
