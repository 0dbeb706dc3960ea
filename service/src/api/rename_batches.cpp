/*
 * Starts and reads rename batches over HTTP, and exports papers as ZIP, BibTeX or RIS from a
 * batch, a group or a chosen list. Each handler resolves the caller first, then the path id or the
 * body, and passes the caller's id on to the batch service or the library. The three export
 * handlers differ in how they gather paper ids and all end in export_papers. A refusal at any step
 * travels as the Problem inside an Outcome and ends the handler.
 */
#include "api/rename_batches.h"

#include "api/auth_input.h"
#include "api/library_input.h"
#include "api/paper_exports.h"
#include "imports/rename_batches.h"
#include "library/library.h"
#include "library/paper_store.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// Applied to the POST routes through RouteOptions; the GET routes are registered without it.
constexpr std::size_t kMaxRenameBodyBytes = 64 * 1024;

// Also answers a path id that does not parse, so a malformed id looks the same as a batch that
// does not exist.
http::Problem batch_not_found() { return http::Problem{404, imports::kBatchNotFound, {}, false}; }
http::Problem group_not_found() { return http::Problem{404, library::kGroupNotFound, {}, false}; }

// Shared by the rename and the chosen-paper export. Order and duplicates are kept, and an empty
// array passes, so each caller decides what an empty list means.
Outcome<std::vector<std::int64_t>> id_list(const nlohmann::json& object) {
  // A missing key yields a null json, which the array test then refuses like a wrong type.
  const nlohmann::json& ids = object.value("paper_ids", nlohmann::json());
  if (!ids.is_array()) return http::bad_request("paper_ids 必须是文献 id 的数组");
  // Tested before the loop, so an oversized list is refused without being copied.
  if (ids.size() > imports::kMaxBatchPapers) {
    return http::bad_request("一次最多处理 " + std::to_string(imports::kMaxBatchPapers) + " 篇文献");
  }
  std::vector<std::int64_t> out;
  for (const nlohmann::json& id : ids) {
    // A float such as 3.0 is not an integer to is_number_integer and is refused. An unsigned
    // number beyond the int64 range converts to a negative one, 18446744073709551615 to -1, and so
    // fails the test against 1.
    if (!id.is_number_integer() || id.get<std::int64_t>() < 1)
      return http::bad_request("paper_ids 必须是文献 id 的数组");
    out.push_back(id.get<std::int64_t>());
  }
  return out;
}

// The first bad member ends the read, so a body with several mistakes reports one of them, in the
// order use_crossref, filename_pattern, lang, paper_ids.
Outcome<imports::RenameRequest> read_rename(const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  const nlohmann::json& object = body.value();
  imports::RenameRequest rename;
  Outcome<bool> crossref = boolean_member(object, "use_crossref");
  if (!crossref) return std::move(crossref).problem();
  rename.use_crossref = crossref.value();
  Outcome<std::string> pattern = string_member(object, "filename_pattern", true);
  if (!pattern) return std::move(pattern).problem();
  rename.filename_pattern = std::move(pattern).value();
  Outcome<std::string> lang = string_member(object, "lang", true);
  if (!lang) return std::move(lang).problem();
  rename.lang = std::move(lang).value();
  Outcome<std::vector<std::int64_t>> ids = id_list(object);
  if (!ids) return std::move(ids).problem();
  rename.paper_ids = std::move(ids).value();
  return rename;
}

// The path id is settled before the body is read, so a bad id gives 404 even if the body is
// malformed too.
Outcome<Reply> start(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> group = path_id(request, "id");
  if (!group) return group_not_found();
  Outcome<imports::RenameRequest> rename = read_rename(request);
  if (!rename) return std::move(rename).problem();
  // paper_ids may be empty here, unlike in selection_export, and is passed on as it is.
  Outcome<nlohmann::json> batch = context.rename_batches->start(user.value().id, *group, rename.value());
  if (!batch) return std::move(batch).problem();
  return Reply::json(batch.value(), 201);
}

Outcome<Reply> get(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return batch_not_found();
  Outcome<nlohmann::json> batch = context.rename_batches->get(user.value().id, *id);
  if (!batch) return std::move(batch).problem();
  return Reply::json(batch.value());
}

Outcome<Reply> batch_export(const ApiContext& context, const Request& request, ExportFormat format) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return batch_not_found();
  Outcome<std::vector<std::int64_t>> ids = context.rename_batches->paper_ids(user.value().id, *id);
  if (!ids) return std::move(ids).problem();
  return export_papers(context, user.value().id, ids.value(), format);
}

// in_group gives the newest paper first, so the list is walked backwards: papers 9, 5, 2 are
// exported as 2, 5, 9.
Outcome<Reply> group_export(const ApiContext& context, const Request& request, ExportFormat format) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> group = path_id(request, "id");
  if (!group) return group_not_found();
  Outcome<std::vector<library::Paper>> papers = context.library->papers().in_group(user.value().id, *group);
  if (!papers) return std::move(papers).problem();
  std::vector<std::int64_t> ids;
  // Oldest first, the order the papers came in.
  for (auto paper = papers.value().rbegin(); paper != papers.value().rend(); ++paper)
    ids.push_back(paper->id);
  return export_papers(context, user.value().id, ids, format);
}

Outcome<Reply> selection_export(const ApiContext& context, const Request& request, ExportFormat format) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::vector<std::int64_t>> ids = id_list(body.value());
  if (!ids) return std::move(ids).problem();
  // id_list lets an empty array through, so an empty choice has to be refused here.
  if (ids.value().empty()) return http::bad_request("请至少选择一篇文献");
  return export_papers(context, user.value().id, ids.value(), format);
}

}  // namespace

// The handlers keep a reference to context and use its rename_batches and library without a null
// test. Both must be set before this is called, and context must outlive the router.
void add_rename_batch_routes(http::Router& router, const ApiContext& context) {
  const http::RouteOptions small{kMaxRenameBodyBytes};
  router.post(
      "/api/groups/{id}/rename", [&context](const Request& request) { return start(context, request); },
      small);
  router.get("/api/batch/{id}", [&context](const Request& request) { return get(context, request); });
  // format is captured by value because the loop variable is gone when a request arrives. Each
  // pass registers one format for all three export sources.
  for (ExportFormat format : {ExportFormat::zip, ExportFormat::bib, ExportFormat::ris}) {
    std::string name(format == ExportFormat::zip ? "zip" : format == ExportFormat::bib ? "bib" : "ris");
    router.get("/api/batch/{id}/" + name,
               [&context, format](const Request& request) { return batch_export(context, request, format); });
    router.get("/api/groups/{id}/export/" + name,
               [&context, format](const Request& request) { return group_export(context, request, format); });
    router.post(
        "/api/papers/export/" + name,
        [&context, format](const Request& request) { return selection_export(context, request, format); },
        small);
  }
}

}  // namespace vmr::service::api
