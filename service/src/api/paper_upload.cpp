/*
 * Takes a multipart upload of PDFs into a group, reading the body as it arrives. The caller, the
 * group and the kind of body are checked first, while a refusal still costs no transfer. The parts
 * then flow through an UploadReceiver, whose finish hands over the received files, and these are
 * added to the library in a single call. Only after that are the new papers passed on for
 * indexing, if an AI engine is present.
 */
#include "api/paper_upload.h"

#include "ai/engine.h"
#include "api/library_input.h"
#include "http/streamed_body.h"
#include "library/library.h"
#include "library/upload_receiver.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// Room for the part headers and boundaries around the files.
constexpr std::size_t kMultipartOverheadBytes = 1024 * 1024;
constexpr std::size_t kMaxUploadBodyBytes = library::kMaxUploadBytes + kMultipartOverheadBytes;

// The sizes in this text are written out by hand, so a change to kMaxUploadBodyBytes has to be
// repeated here.
http::Problem body_too_large() {
  return http::Problem{413, "上传内容超过 101MB 的上限（单个文件最多 100MB）", {}, false};
}

// Streams the parts of the body into `receiver`; a problem when the body could not be read whole.
Outcome<vmr::Ok> receive_body(http::StreamedBody& body, library::UploadReceiver& receiver) {
  // A false result can come from the body itself or from the receiver, so the lines below have to
  // tell the causes apart.
  bool read = body.read_multipart(
      [&](const http::StreamedBody::Part& part) { return receiver.start_part(part.name, part.filename); },
      [&](std::string_view bytes) { return receiver.receive(bytes); });
  if (read) return vmr::Ok{};
  // A failure on the server's side comes first, so that the client isn't blamed for it. The
  // receiver's other problems give way here to the fault of the body: over the limit is 413,
  // anything else 400.
  if (receiver.problem() && receiver.problem()->status == 500) return *receiver.problem();
  if (body.exceeded_limit()) return body_too_large();
  return http::bad_request("上传内容不完整或格式不正确");
}

Outcome<Reply> upload(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::int64_t user_id = user.value().id;
  std::optional<std::int64_t> group_id = path_id(request, "id");
  if (!group_id) return http::Problem{404, library::kGroupNotFound, {}, false};
  library::Library& library = *context.library;
  // Checked before the body is read, so that a wrong group costs no transfer.
  if (Outcome<library::Group> group = library.groups().find(user_id, *group_id); !group) {
    return std::move(group).problem();
  }
  http::StreamedBody* body = request.streamed_body();
  if (body == nullptr || !body->is_multipart()) {
    return http::Problem{415, "请以 multipart/form-data 上传文件（字段 files）", {}, false};
  }

  library::UploadReceiver receiver(library.files(), library.pdf_probe(), user_id);
  if (Outcome<vmr::Ok> received = receive_body(*body, receiver); !received)
    return std::move(received).problem();
  // A body that was read whole can still hold files that are refused; that shows here, before any
  // paper is added.
  Outcome<std::vector<library::ReceivedPaper>> files = receiver.finish();
  if (!files) return std::move(files).problem();
  Outcome<std::vector<library::Paper>> added = library.papers().add(user_id, *group_id, files.value());
  if (!added) return std::move(added).problem();
  // `ai` may be null, and then nothing is indexed. The papers are already added at this point, and
  // the 201 doesn't depend on the indexing.
  if (context.ai != nullptr) {
    for (const library::Paper& paper : added.value()) context.ai->index_soon(user_id, paper.id);
  }
  return Reply::json(library::to_json(added.value()), 201);
}

}  // namespace

void add_paper_upload_routes(http::Router& router, const ApiContext& context) {
  router.post(
      "/api/groups/{id}/papers", [&context](const Request& request) { return upload(context, request); },
      http::RouteOptions{kMaxUploadBodyBytes, true});
}

}  // namespace vmr::service::api
