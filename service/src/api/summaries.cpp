/*
 * Serves a user's stored summaries: the list, single records, reports about them and a Word
 * export. Each handler requires a signed-in user and passes that user's id to the lookup, which is
 * how another user's summary comes out as not found. Storage calls return a Result, whose failure
 * becomes a 500, while an empty optional inside it becomes a 404. The single record and the Word
 * export share owned_summary for this.
 */
#include "api/summaries.h"

#include "ai/summary_docx.h"
#include "ai/summary_records.h"
#include "api/auth_input.h"
#include "api/download_names.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "common/clock.h"
#include "library/library.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

constexpr const char* kSummaryNotFound = "总结不存在";
constexpr const char* kAlreadyReported = "你已举报过该内容";
constexpr const char* kBadReason = "请选择举报原因";
constexpr const char* kDetailsTooLong = "补充说明最多 200 字";
// The list route reads no paging parameters, so this bounds what one request can return.
constexpr int kListLimit = 500;
// Counted in Unicode code points by utf8_length, not in bytes.
constexpr std::size_t kMaxDetailsCharacters = 200;
// 200 characters need at most 800 bytes of UTF-8, or 2400 when written as escaped surrogate pairs,
// so details of full length still fit beside the reason.
constexpr std::size_t kMaxReportRequestBytes = 4 * 1024;

http::Problem summary_not_found() { return http::Problem{404, kSummaryNotFound, {}, false}; }

// Counts every byte that is not a continuation byte (binary 10xxxxxx), which gives one per code
// point in valid UTF-8. "总结" is six bytes and counts as 2.
std::size_t utf8_length(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Cuts ASCII blanks at both ends and keeps those inside. In " a b " the first kept index is 1 and
// the last 3, so the length is 3.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone must leave here, since substr would throw with npos as its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Outcome<Reply> list(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  vmr::Result<nlohmann::json> items = ai::list_summaries(context.database, user.value().id, kListLimit);
  if (!items) return http::internal_error(items.error(), "listing summaries");
  return Reply::json(items.value());
}

// Missing summaries and those of other users give the same 404, because the lookup takes the
// user's id together with the summary's.
Outcome<nlohmann::json> owned_summary(const ApiContext& context, const Request& request,
                                      std::int64_t user_id) {
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return summary_not_found();
  vmr::Result<std::optional<nlohmann::json>> found = ai::find_summary(context.database, user_id, *id);
  if (!found) return http::internal_error(found.error(), "reading a summary");
  if (!found.value()) return summary_not_found();
  return std::move(*found.value());
}

Outcome<Reply> one(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> summary = owned_summary(context, request, user.value().id);
  if (!summary) return std::move(summary).problem();
  return Reply::json(summary.value());
}

Outcome<Reply> report_status(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return summary_not_found();
  vmr::Result<std::optional<bool>> reported = ai::summary_reported(context.database, user.value().id, *id);
  if (!reported) return http::internal_error(reported.error(), "reading a report");
  // Tests the optional, not the bool inside it. A summary that exists but is not yet reported goes
  // on and answers false.
  if (!reported.value()) return summary_not_found();
  return Reply::json(nlohmann::json{{"reported", *reported.value()}});
}

// All input is checked before report_summary is called, so a refused request records nothing.
Outcome<Reply> report(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return summary_not_found();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> reason = string_member(body.value(), "reason", true);
  if (!reason) return std::move(reason).problem();
  if (!ai::is_report_reason(reason.value())) return http::bad_request(kBadReason);
  Outcome<std::string> details = string_member(body.value(), "details", false);
  if (!details) return std::move(details).problem();
  // Trimmed before counting, so blanks at the ends do not use up the limit, and the trimmed text
  // is what gets recorded.
  const std::string text = trimmed(details.value());
  if (utf8_length(text) > kMaxDetailsCharacters) return http::bad_request(kDetailsTooLong);
  vmr::Result<ai::ReportOutcome> outcome = ai::report_summary(
      context.database, user.value().id, *id, reason.value(), text, context.clock.unix_seconds());
  if (!outcome) return http::internal_error(outcome.error(), "recording a report");
  // Only a recorded report leaves the switch. An outcome added to the enum without a returning
  // case here would also be answered with ok.
  switch (outcome.value()) {
    case ai::ReportOutcome::not_found:
      return summary_not_found();
    case ai::ReportOutcome::already_reported:
      return http::Problem{409, kAlreadyReported, {}, false};
    case ai::ReportOutcome::recorded:
      break;
  }
  return Reply::json(nlohmann::json{{"ok", true}});
}

// "Paper.pdf" gives "Paper-总结.docx"; the title of the mode stands in for the generic word.
std::string docx_name(const nlohmann::json& summary) {
  std::string stem = summary.value("filename", std::string());
  // On a shorter name the subtraction would wrap around and substr would throw.
  if (stem.size() >= 4) {
    std::string tail = stem.substr(stem.size() - 4);
    // Lower-cased in a copy, so "Paper.PDF" loses its ending too while the stem keeps its own
    // case.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".pdf") stem.resize(stem.size() - 4);
  }
  // A file named just ".pdf" has nothing left at this point.
  if (stem.empty()) stem = "summary";
  const std::string title = summary.value("summary_title", std::string());
  if (!title.empty()) stem += "-" + title;
  return stem + ".docx";
}

// Writes the document to a scratch file first and builds the reply from it afterwards, so a
// failure while writing can still be answered with a 500.
Outcome<Reply> docx(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> summary = owned_summary(context, request, user.value().id);
  if (!summary) return std::move(summary).problem();
  const nlohmann::json& record = summary.value();
  vmr::Result<vmr::UniqueFd> file = context.library->files().scratch_file();
  if (!file) return http::internal_error(file.error(), "exporting a summary");
  std::string paper = record.value("paper_title", std::string());
  // The filename stands in for a paper without a title. If both are empty, the heading is the
  // summary title alone.
  if (paper.empty()) paper = record.value("filename", std::string());
  std::string title = record.value("summary_title", std::string());
  if (!paper.empty()) title += "：" + paper;
  // get() only lends the descriptor to the writer. Ownership stays with `file`, which closes it on
  // the error return and hands it to the reply below on success.
  if (vmr::Status written = ai::write_summary_docx(
          file.value().get(), title, record.value("content", std::string()), context.clock.unix_seconds());
      !written) {
    return http::internal_error(written.error(), "exporting a summary");
  }
  vmr::Result<Reply> reply = Reply::file_from(
      std::move(file).value(), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  if (!reply) return http::internal_error(reply.error(), "exporting a summary");
  reply.value().with_header("Content-Disposition", content_disposition("attachment", docx_name(record)));
  reply.value().with_header("Cache-Control", "no-store");
  return std::move(reply).value();
}

}  // namespace

// bound takes context by reference here, so it must outlive the router. The library must be set as
// well, since docx uses it without a test.
void add_summary_routes(http::Router& router, const ApiContext& context) {
  router.get("/api/summaries", bound(context, list));
  router.get("/api/summaries/{id}", bound(context, one));
  router.get("/api/summaries/{id}/report", bound(context, report_status));
  router.post("/api/summaries/{id}/report", bound(context, report),
              http::RouteOptions{kMaxReportRequestBytes});
  router.get("/api/summaries/{id}/docx", bound(context, docx));
}

}  // namespace vmr::service::api
