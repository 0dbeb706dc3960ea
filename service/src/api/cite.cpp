/*
 * Answers the citation requests by checking input, asking the cite and library code for the result
 * and wrapping it as JSON or a file. Handlers that touch a user's papers call require_user first
 * and pass that user's id to the database query; those for styles, locales and the release read
 * only files under web_root and data_dir. Two kinds of failure flow through: an Outcome already
 * holds the problem to send and is passed on by move, while a vmr::Result error goes through
 * http::internal_error with a short label. Database work runs inside with_connection callbacks.
 */
#include "api/cite.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>

#include "ai/engine.h"
#include "api/auth_input.h"
#include "api/library_input.h"
#include "cite/csl_files.h"
#include "cite/csl_record.h"
#include "cite/format_template.h"
#include "cite/library_search.h"
#include "cite/template_answer.h"
#include "library/paper_store.h"
#include "library/papers.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// One request names at most this many papers: a document cites a few hundred.
constexpr std::size_t kMaxCslIds = 1000;
// Room for kMaxCslIds ids: the longest positive 64-bit id has 19 digits, so quoted, with a comma
// and a space, it takes 23 bytes, and 1000 of them about 23,000 of these 65,536.
constexpr std::size_t kMaxCslBodyBytes = 64 * 1024;
// A larger `size` is refused with a 400, not lowered to this.
constexpr std::int64_t kMaxPageSize = 100;
// The user waits for the template in the pane: a model slower than this loses to the matching path.
constexpr std::chrono::milliseconds kTemplateAnswerTimeout{30'000};
// The pane's build holds version.json at its root, read by latest_release, and the CSL data in
// csl/, so moving either directory changes what several endpoints find.
std::filesystem::path pane_root(const ApiContext& context) { return context.web_root / "word-addin"; }
std::filesystem::path csl_root(const ApiContext& context) { return pane_root(context) / "csl"; }

// The JSON object in `file`; null when it is missing or holds anything else.
nlohmann::json read_json_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  // Parsing without exceptions gives a discarded value for broken text. That is not an object
  // either, so the check below covers a missing file, broken JSON and other JSON values alike.
  nlohmann::json value = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
  return value.is_object() ? value : nlohmann::json();
}

// The whole text must be one number in the 64-bit range. from_chars stops at the first character
// it can't use, so "12a" parses as 12 with `end` short of the text's end, and that comparison is
// what refuses it. It skips no blanks and takes no plus sign, so " 12" and "+12" fail too.
std::optional<std::int64_t> parse_integer(const std::string& text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Query parameter `name` as an integer in [low, high]; nullopt when absent; `invalid` is the 400's detail.
Outcome<std::optional<std::int64_t>> integer_query(const Request& request, std::string_view name,
                                                   std::int64_t low, std::int64_t high, const char* invalid) {
  std::optional<std::string> text = request.query(name);
  // `year=` with nothing after it counts as absent, so a form may send its empty fields.
  if (!text || text->empty()) return std::optional<std::int64_t>{};
  std::optional<std::int64_t> value = parse_integer(*text);
  if (!value || *value < low || *value > high) return http::bad_request(invalid);
  return value;
}

// Builds the query from the URL, with 400 for the first parameter found invalid. Absent values
// become field "all", page 1 and size 20; group_id and year stay nullopt.
Outcome<cite::SearchQuery> read_search(const Request& request) {
  cite::SearchQuery query;
  query.text = request.query("q").value_or("");
  // Counted in bytes: Chinese text takes three per common character in UTF-8, so the limit is
  // about 341 of them.
  if (query.text.size() > 1024) return http::bad_request("搜索内容过长");
  std::string field = request.query("field").value_or("all");
  std::optional<cite::SearchField> parsed = cite::parse_search_field(field.empty() ? "all" : field);
  if (!parsed) return http::bad_request("参数 field 无效");
  query.field = *parsed;
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  Outcome<std::optional<std::int64_t>> group =
      integer_query(request, "group_id", 1, max, "参数 group_id 无效");
  Outcome<std::optional<std::int64_t>> year = integer_query(request, "year", 0, 9999, "参数 year 无效");
  Outcome<std::optional<std::int64_t>> page = integer_query(request, "page", 1, 1'000'000, "参数 page 无效");
  Outcome<std::optional<std::int64_t>> size =
      integer_query(request, "size", 1, kMaxPageSize, "参数 size 无效");
  // The order of this list decides which refusal is sent when several parameters are bad. The
  // value() calls below rely on this loop having returned for a failed one.
  for (auto* checked : {&group, &year, &page, &size}) {
    if (!*checked) return std::move(*checked).problem();
  }
  query.group_id = group.value();
  query.year = year.value();
  query.page = page.value().value_or(1);
  query.size = size.value().value_or(20);
  return query;
}

// Sends one page of matches with the total. `page` and `size` in the answer are the values used,
// defaults included, so a request without them learns it got page 1 of 20 items.
Outcome<Reply> search(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<cite::SearchQuery> query = read_search(request);
  if (!query) return std::move(query).problem();
  vmr::Result<cite::SearchPage> found = context.database.with_connection([&](db::Connection& connection) {
    return cite::search_papers(connection, user.value().id, query.value());
  });
  if (!found) return http::internal_error(found.error(), "library search");
  return Reply::json({{"items", library::to_json(found.value().items)},
                      {"total", found.value().total},
                      {"page", query.value().page},
                      {"size", query.value().size}});
}

nlohmann::json csl_answer(const library::Paper& paper) {
  nlohmann::json record = cite::csl_record(paper);
  // Braced initializers run from left to right, so "id" is copied out before `record` is moved
  // into "csl". With "csl" first, at("id") would look in an emptied record.
  return {{"id", record.at("id")}, {"paper_id", paper.id}, {"csl", std::move(record)}};
}

// The papers of the ids that are the user's; ids that are malformed or not found are left out.
vmr::Result<nlohmann::json> csl_answers(const ApiContext& context, std::int64_t user_id,
                                        const std::vector<std::int64_t>& ids) {
  // Looks the ids up one by one on a single connection and keeps their order, so the list can be
  // shorter than `ids`. A database error drops what was gathered and fails the whole call; a paper
  // that isn't found is just skipped.
  return context.database.with_connection([&](db::Connection& connection) -> vmr::Result<nlohmann::json> {
    nlohmann::json list = nlohmann::json::array();
    for (std::int64_t id : ids) {
      vmr::Result<std::optional<library::StoredPaper>> paper = library::find_paper(connection, user_id, id);
      if (!paper) return paper.error();
      if (paper.value()) list.push_back(csl_answer(paper.value()->paper));
    }
    return list;
  });
}

// Takes an id as a JSON integer or as a string of digits; 12.0, "-5" and "" give nullopt. An
// unsigned number above the signed 64-bit range turns negative in get, and batch_csl's `> 0` check
// then drops it. The same number as a string overflows in parse_integer and gives nullopt.
std::optional<std::int64_t> paper_id_of(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return parse_integer(text);
}

Outcome<Reply> batch_csl(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  // One branch is a temporary, so the expression yields a new value: `ids` is a copy of the array,
  // or null when the member is absent, kept alive by this reference.
  const nlohmann::json& ids = body.value().contains("ids") ? body.value().at("ids") : nlohmann::json();
  if (!ids.is_array()) return http::bad_request("字段 ids 必须是文献 id 列表");
  // Counts the entries as sent, before malformed ones and repeats are dropped, which also bounds
  // the linear search for repeats below.
  if (ids.size() > kMaxCslIds) return http::bad_request("一次最多请求 1000 篇文献");
  std::vector<std::int64_t> wanted;
  for (const nlohmann::json& id : ids) {
    std::optional<std::int64_t> parsed = paper_id_of(id);
    // Keeps the first mention of an id and the order of the request: [7, "7", 0, "x", 9] becomes
    // 7, 9.
    if (parsed && *parsed > 0 && std::find(wanted.begin(), wanted.end(), *parsed) == wanted.end())
      wanted.push_back(*parsed);
  }
  vmr::Result<nlohmann::json> answers = csl_answers(context, user.value().id, wanted);
  if (!answers) return http::internal_error(answers.error(), "CSL records");
  return Reply::json(answers.value());
}

Outcome<Reply> paper_csl(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return http::Problem{404, library::kPaperNotFound, {}, false};
  // Shares the batch lookup with a list of one, so the record has the same form in both endpoints.
  // An empty answer means the user has no such paper, and gets the same 404 as a malformed id.
  vmr::Result<nlohmann::json> answers = csl_answers(context, user.value().id, {*id});
  if (!answers) return http::internal_error(answers.error(), "CSL record");
  if (answers.value().empty()) return http::Problem{404, library::kPaperNotFound, {}, false};
  return Reply::json(answers.value().at(0));
}

// `file` is nullopt when the name gave no path; that, a missing file and a directory all answer
// 404 with `missing` as the detail.
Outcome<Reply> csl_file(std::optional<std::filesystem::path> file, const std::string& missing) {
  std::error_code error;
  // The overload with an error code returns false on failure where the other would throw.
  if (!file || !std::filesystem::is_regular_file(*file, error)) return http::Problem{404, missing, {}, false};
  vmr::Result<Reply> reply = Reply::file_at(*file, "application/xml; charset=utf-8");
  if (!reply) return http::internal_error(reply.error(), "CSL file");
  return std::move(reply).value();
}

// The file name of the path's last segment without `suffix`; empty when it does not end so.
std::string without_suffix(std::string_view name, std::string_view suffix) {
  // "apa.csl" without ".csl" is "apa". A name that is only the suffix gives "" as well, since
  // nothing would be left.
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return "";
  return std::string(name.substr(0, name.size() - suffix.size()));
}

Outcome<Reply> style_list(const ApiContext& context) {
  std::ifstream in(csl_root(context) / "styles.json");
  nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
  // A missing styles.json and one that isn't a JSON array get the same 503, as neither gives the
  // pane a list to show.
  if (!in || !list.is_array()) return http::Problem{503, "引用样式数据未安装", {}, false};
  return Reply::json(list);
}

// The template the configured AI provider reads from the example; nullopt without a provider, when it
// fails, or when its answer is not a template the pane can fill (the matching path is used instead).
std::optional<std::string> derive_by_model(const ApiContext& context, const accounts::User& user,
                                           const std::string& example,
                                           const std::optional<library::Paper>& record) {
  if (context.ai == nullptr) return std::nullopt;
  std::optional<vmr::Result<std::string>> answer = context.ai->ask_provider(
      user, cite::template_prompt(example, record), cite::kMaxTemplateAnswerBytes, kTemplateAnswerTimeout);
  // Two layers to check: the outer optional is empty when there is no answer at all, and the inner
  // Result can hold an error. Both lead to the matching path, so the user sees no AI failure.
  if (!answer || !*answer) return std::nullopt;
  return cite::checked_template(answer->value());
}

// Turns one pasted reference into an entry template. The user's paper whose title occurs in the
// example, if there is one, is handed to both ways of deriving it: the model is asked first, and
// cite::derive_template runs only when the model gives nothing usable.
Outcome<Reply> format_template(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> description = string_member(body.value(), "description", false);
  if (!description) return std::move(description).problem();
  // Refuses text made only of blanks before any database or model work is spent on it.
  if (description.value().find_first_not_of(" \t\r\n") == std::string::npos)
    return http::bad_request("请先输入格式");
  if (description.value().size() > cite::kMaxExampleBytes)
    return http::bad_request("示例过长，请只粘贴一条参考文献");
  vmr::Result<std::optional<library::Paper>> record =
      context.database.with_connection([&](db::Connection& connection) {
        return cite::paper_titled_in(connection, user.value().id, description.value());
      });
  if (!record) return http::internal_error(record.error(), "format template");
  // Runs after the with_connection callback has returned, so the database callback isn't kept open
  // while the model takes up to kTemplateAnswerTimeout.
  std::optional<std::string> derived =
      derive_by_model(context, user.value(), description.value(), record.value());
  if (!derived) derived = cite::derive_template(description.value(), record.value());
  // Fields are written in braces, so a template without '{' is fixed text that would print the
  // same for every paper. The check covers the result of both ways.
  if (derived->find('{') == std::string::npos)
    return http::Problem{422, "未能从示例中识别出任何字段", {}, false};
  return Reply::json({{"template", *derived}});
}

// The published installer release; without one, the version of the pane this service serves, which
// the installed manifest already loads, so nothing needs installing again.
Outcome<Reply> latest_release(const ApiContext& context) {
  nlohmann::json release = read_json_file(context.data_dir / "releases" / "word-addin" / "latest.json");
  if (!release.is_null()) return Reply::json(release);
  nlohmann::json served = read_json_file(pane_root(context) / "version.json");
  auto version = served.find("version");
  // When version.json couldn't be read, `served` is null; find on a null value returns end(), so
  // that case ends here too.
  if (version == served.end() || !version->is_string() || version->get_ref<const std::string&>().empty())
    return http::Problem{503, "Word 插件未安装", {}, false};
  return Reply::json({{"version", *version},
                      {"requires_reinstall", false},
                      {"notes", ""},
                      {"downloads", nlohmann::json::object()}});
}

}  // namespace

// The handlers hold `context` by reference and run long after this returns, so it must outlive the
// router.
void add_cite_routes(http::Router& router, const ApiContext& context) {
  router.get("/api/library/search", [&context](const Request& r) { return search(context, r); });
  router.post(
      "/api/cite/csl", [&context](const Request& r) { return batch_csl(context, r); },
      http::RouteOptions{kMaxCslBodyBytes});
  router.get("/api/cite/papers/{id}/csl", [&context](const Request& r) { return paper_csl(context, r); });
  router.get("/api/cite/styles", [&context](const Request&) { return style_list(context); });
  router.get("/api/cite/styles/{file}", [&context](const Request& r) {
    // The {file} segment carries its extension, so the suffix is cut off here and cite::style_file
    // builds the path from the bare id. A name with another ending is passed on as "".
    std::string id = without_suffix(r.path_param("file"), ".csl");
    return csl_file(cite::style_file(csl_root(context), id), "未找到引用样式");
  });
  router.get("/api/cite/locales/{file}", [&context](const Request& r) {
    std::string tag = without_suffix(r.path_param("file"), ".xml");
    return csl_file(cite::locale_file(csl_root(context), tag), "未找到语言包");
  });
  router.post(
      "/api/cite/format-template", [&context](const Request& r) { return format_template(context, r); },
      http::RouteOptions{16 * 1024});
  router.get("/api/word-addin/latest", [&context](const Request&) { return latest_release(context); });
}

}  // namespace vmr::service::api
