/*
 * Serves a paper's stored PDF, either to show in place or as a download, and can make a copy with
 * the caller's annotations in it. A client first trades its bearer token for a ticket tied to one
 * user and one paper, then may fetch the file with that ticket alone. The export route accepts
 * only the bearer token. The routes share one Reading, and whichever way the user was identified,
 * the PDF is opened under that user's id. Both the stored file and the annotated copy leave
 * through pdf_file_reply.
 */
#include "api/paper_reading.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "api/download_names.h"
#include "api/file_tickets.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "library/annotations.h"
#include "library/library.h"
#include "library/pdf_export.h"
#include "library/stored_pdf.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

constexpr std::size_t kMaxTicketBodyBytes = 16 * 1024;
constexpr const char* kPdfType = "application/pdf";

http::Problem paper_not_found() { return http::Problem{404, library::kPaperNotFound, {}, false}; }
http::Problem forbidden(std::string detail) { return http::Problem{403, std::move(detail), {}, false}; }

struct Reading {
  const ApiContext& context;
  FileTickets tickets;
  library::Annotations annotations;

  explicit Reading(const ApiContext& api)
      : context(api), tickets(api.clock), annotations(api.database, api.clock) {}

  // The lookup is by user and paper together, so file and export_pdf need no ownership check of
  // their own.
  Outcome<library::StoredPdf> open(std::int64_t user_id, std::int64_t paper_id) const {
    return library::open_stored_pdf(context.database, context.library->files(), user_id, paper_id);
  }
};

// Sent from the open file as the client reads it, so that a PDF of a hundred megabytes is never held
// whole; a single byte range is answered with 206.
Outcome<Reply> pdf_file_reply(vmr::UniqueFd file, std::string_view disposition, std::string_view filename) {
  // The descriptor moves into the reply, so the caller must not use the file afterwards.
  vmr::Result<Reply> reply = Reply::file_from(std::move(file), kPdfType);
  if (!reply) return http::internal_error(reply.error(), "serving a PDF");
  reply.value().with_header("Content-Disposition", content_disposition(disposition, filename));
  reply.value().with_header("Cache-Control", "no-store");
  return std::move(reply).value();
}

// The caller and the paper of the path; a malformed id is a paper that does not exist.
Outcome<std::pair<std::int64_t, std::int64_t>> owner_and_paper(const ApiContext& context,
                                                               const Request& request) {
  // The caller is checked before the path, so a request without a valid token learns nothing about
  // the id.
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return paper_not_found();
  return std::pair{user.value().id, *id};
}

Outcome<Reply> issue_ticket(Reading& reading, const Request& request) {
  Outcome<std::pair<std::int64_t, std::int64_t>> target = owner_and_paper(reading.context, request);
  if (!target) return std::move(target).problem();
  auto [user_id, paper_id] = target.value();
  // Looked up only to refuse: no ticket is issued for a paper that the caller can't get at this
  // moment.
  if (Outcome<library::Paper> paper = reading.context.library->papers().get(user_id, paper_id); !paper) {
    return std::move(paper).problem();
  }
  // The lifetime is sent as a number of seconds, not as a point in time, so the client's clock
  // needn't agree with the server's.
  return Reply::json(
      {{"ticket", reading.tickets.issue(user_id, paper_id)}, {"expires_in", kFileTicketLifetime.count()}});
}

// Who may read the paper: the ticket's user, or without a ticket the bearer token's.
Outcome<std::int64_t> file_reader(const Reading& reading, const Request& request, std::int64_t paper_id) {
  std::optional<std::string> ticket = request.query("ticket");
  if (!ticket) {
    Outcome<accounts::User> user = reading.context.require_user(request);
    if (!user) return std::move(user).problem();
    return user.value().id;
  }
  // Once a ticket is given it decides alone: a bad one is refused with 403 even if the request
  // also carries a good bearer token.
  FileTickets::Check check = reading.tickets.check(*ticket, paper_id);
  switch (check.verdict) {
    case FileTickets::Verdict::valid:
      return check.user_id;
    case FileTickets::Verdict::expired:
      return forbidden("文件访问凭证已过期，请重新打开文献");
    case FileTickets::Verdict::other_paper:
      return forbidden("文件访问凭证不属于这篇文献");
    // Leaves the switch for the refusal below, which also covers a verdict outside the
    // enumerators, so nothing falls through as a valid reader.
    case FileTickets::Verdict::unknown:
      break;
  }
  return forbidden("文件访问凭证无效，请重新打开文献");
}

// The id and the disposition are checked before the caller, so a malformed id answers 404 and an
// unknown disposition 400 whatever the credentials are.
Outcome<Reply> file(Reading& reading, const Request& request) {
  std::optional<std::int64_t> paper_id = path_id(request, "id");
  if (!paper_id) return paper_not_found();
  std::string disposition = request.query("disposition").value_or("inline");
  if (disposition != "inline" && disposition != "attachment") {
    return http::bad_request("disposition 只能是 inline 或 attachment");
  }
  Outcome<std::int64_t> user_id = file_reader(reading, request, *paper_id);
  if (!user_id) return std::move(user_id).problem();
  // A valid ticket says who is reading, not that the paper still exists. A paper deleted after the
  // ticket was issued is refused here.
  Outcome<library::StoredPdf> pdf = reading.open(user_id.value(), *paper_id);
  if (!pdf) return std::move(pdf).problem();
  return pdf_file_reply(std::move(pdf.value().file), disposition, pdf.value().paper.filename);
}

// Takes `pdf` by value because its file is used up in writing the copy.
Outcome<Reply> annotated_copy(Reading& reading, std::int64_t user_id, library::StoredPdf pdf) {
  Outcome<std::vector<library::Annotation>> annotations = reading.annotations.list(user_id, pdf.paper.id);
  if (!annotations) return std::move(annotations).problem();
  // Written to disk and sent from there: an export costs the same memory whatever the PDF's size.
  vmr::Result<vmr::UniqueFd> copy = reading.context.library->files().scratch_file();
  if (!copy) return http::internal_error(copy.error(), "exporting an annotated PDF");
  std::int64_t paper_id = pdf.paper.id;
  // Only pdf.file is moved away here; pdf.paper stays intact and still supplies the file name
  // below.
  vmr::Status written =
      library::write_annotated_pdf(std::move(pdf.file), annotations.value(), copy.value().get());
  // The cause goes to the log with the paper's id, while the client gets a fixed text. The reply
  // hasn't been started yet, so a half-written copy is never sent.
  if (!written) {
    std::fprintf(stderr, "warning: paper %lld cannot be exported with its annotations: %s\n",
                 static_cast<long long>(paper_id), written.error().message.c_str());
    return http::Problem{422, "这篇文献的 PDF 文件已损坏或已加密，无法生成带笔记的 PDF", {}, false};
  }
  return pdf_file_reply(std::move(copy).value(), "attachment", annotated_file_name(pdf.paper.filename));
}

Outcome<Reply> export_pdf(Reading& reading, const Request& request) {
  Outcome<std::pair<std::int64_t, std::int64_t>> target = owner_and_paper(reading.context, request);
  if (!target) return std::move(target).problem();
  auto [user_id, paper_id] = target.value();
  // Unlike disposition, variant has no default: a missing one becomes "" and is refused with 400.
  // This comes after the token and id checks, so 401 and 404 take precedence.
  std::string variant = request.query("variant").value_or("");
  if (variant != "original" && variant != "annotated") {
    return http::bad_request("variant 只能是 original 或 annotated");
  }
  Outcome<library::StoredPdf> pdf = reading.open(user_id, paper_id);
  if (!pdf) return std::move(pdf).problem();
  // The original is sent from the stored file itself; neither the annotations nor a scratch file
  // are touched.
  if (variant == "original")
    return pdf_file_reply(std::move(pdf.value().file), "attachment", pdf.value().paper.filename);
  return annotated_copy(reading, user_id, std::move(pdf).value());
}

}  // namespace

void add_paper_reading_routes(http::Router& router, const ApiContext& context) {
  // Shared by the routes, so that a ticket issued by one is honoured by the other; lives as long as
  // the router.
  auto reading = std::make_shared<Reading>(context);
  router.post("/api/papers/{id}/file-ticket", bound(reading, issue_ticket),
              http::RouteOptions{kMaxTicketBodyBytes});
  router.get("/api/papers/{id}/file", bound(reading, file));
  router.get("/api/papers/{id}/export.pdf", bound(reading, export_pdf));
}

}  // namespace vmr::service::api
