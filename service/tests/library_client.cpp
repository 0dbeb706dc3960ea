/*
 * Gives the library tests a signed-in user, PDF files to upload and a look at what the service
 * stored. Constructing a client registers an account and logs in, and the token kept from that
 * goes with each later request. Every reply passes through one helper that turns it into a status
 * and a parsed body. Problems during setup are recorded as test failures without stopping the
 * test. The last functions go around HTTP and read the service's database and library folder
 * directly.
 */
#include "library_client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/connection.h"
#include "db/statement.h"

namespace vmr::service::testing {

using nlohmann::json;

namespace {

// Registration and login both send it, so the two always agree.
constexpr const char* kPassword = "correct horse";

LibraryAnswer answer_of(const httplib::Result& result) {
  // Without a reply the caller gets a default answer. With one, a body that is not JSON becomes a
  // discarded value instead of an exception, so the status can still be checked.
  if (!result) return {};
  return {result->status, json::parse(result->body, nullptr, false)};
}

}  // namespace

// The account has to exist before the login, and the login has to succeed before the other methods
// are of use, as they all send its token.
LibraryClient::LibraryClient(RunningService& service, const std::string& email) : service_(service) {
  httplib::Client client = service_.client();
  json registration = {{"email", email}, {"password", kPassword}, {"full_name", "Tester"}, {"code", ""}};
  LibraryAnswer created =
      answer_of(client.Post("/api/auth/register", registration.dump(), "application/json"));
  EXPECT_EQ(created.status, 201) << created.detail();
  user_id_ = created.body.value("id", 0);
  json login = {{"email", email}, {"password", kPassword}, {"client", "desktop"}};
  LibraryAnswer tokens = answer_of(client.Post("/api/auth/login", login.dump(), "application/json"));
  EXPECT_EQ(tokens.status, 200) << tokens.detail();
  token_ = tokens.body.value("access_token", "");
}

httplib::Headers LibraryClient::auth() const { return {{"Authorization", "Bearer " + token_}}; }

LibraryAnswer LibraryClient::get(const std::string& path) const {
  return answer_of(service_.client().Get(path.c_str(), auth()));
}

LibraryAnswer LibraryClient::post(const std::string& path, const json& body) const {
  return answer_of(service_.client().Post(path.c_str(), auth(), body.dump(), "application/json"));
}

// Sends no body at all, whereas post() with an empty json value would send the text "null".
LibraryAnswer LibraryClient::post_empty(const std::string& path) const {
  return answer_of(service_.client().Post(path.c_str(), auth()));
}

// Sends the text unchanged, for bodies post() cannot produce, such as broken JSON.
LibraryAnswer LibraryClient::post_text(const std::string& path, const std::string& body,
                                       const std::string& content_type) const {
  return answer_of(service_.client().Post(path.c_str(), auth(), body, content_type.c_str()));
}

LibraryAnswer LibraryClient::patch(const std::string& path, const json& body) const {
  return answer_of(service_.client().Patch(path.c_str(), auth(), body.dump(), "application/json"));
}

LibraryAnswer LibraryClient::del(const std::string& path) const {
  return answer_of(service_.client().Delete(path.c_str(), auth()));
}

LibraryAnswer LibraryClient::upload(std::int64_t group_id, const std::vector<UploadFile>& files) const {
  httplib::MultipartFormDataItems items;
  // Every part is declared as application/pdf, whatever its content or file name.
  for (const UploadFile& file : files)
    items.push_back({file.field, file.content, file.filename, "application/pdf"});
  std::string path = "/api/groups/" + std::to_string(group_id) + "/papers";
  return answer_of(service_.client().Post(path.c_str(), auth(), items));
}

std::int64_t LibraryClient::create_group(const std::string& name, std::optional<std::int64_t> parent) const {
  // A group without a parent is sent with an explicit null; the key is not left out.
  LibraryAnswer created =
      post("/api/groups", {{"name", name}, {"parent_id", parent ? json(*parent) : json()}});
  EXPECT_EQ(created.status, 201) << created.detail();
  return created.body.value("id", 0);
}

std::int64_t LibraryClient::system_group() const {
  // The loop refers to a member of the returned answer, which keeps that whole temporary alive
  // until the loop ends.
  for (const json& group : get("/api/groups").body) {
    if (group.at("is_system").get<bool>()) return group.at("id").get<std::int64_t>();
  }
  ADD_FAILURE() << "no system group";
  return 0;
}

json LibraryClient::upload_pdf(std::int64_t group_id, const std::string& filename,
                               const std::string& pdf) const {
  LibraryAnswer added = upload(group_id, {{filename, pdf}});
  EXPECT_EQ(added.status, 201) << added.detail();
  // A refused upload gives null here, after the failed expectation above, instead of an exception
  // from at(0).
  return added.body.is_array() && !added.body.empty() ? added.body.at(0) : json();
}

json LibraryClient::groups() const {
  json by_id = json::object();
  // JSON object keys are text, so group 7 is found under "7".
  for (const json& group : get("/api/groups").body) by_id[std::to_string(group.at("id").get<int>())] = group;
  return by_id;
}

std::string make_pdf(const std::string& title, const std::vector<std::string>& authors, int pages,
                     const std::string& doi, int year) {
  library::SamplePaper paper;
  paper.title = title;
  paper.authors = authors;
  paper.doi = doi;
  paper.year = year;
  paper.abstract = "A short abstract for a test fixture.";
  paper.paragraphs = {
      "Some body text for the test fixture, long enough to wrap onto a second line of the page."};
  paper.pages = pages;
  std::string pdf;
  // The output may come in pieces, so the bytes are appended and pdf is complete once the call
  // returns.
  vmr::Status written = library::write_sample_paper(paper, [&](std::string_view bytes) {
    pdf.append(bytes);
    return true;
  });
  EXPECT_TRUE(written) << (written ? "" : written.error().message);
  return pdf;
}

// Objects are numbered from 1 in the order given and the root is always object 1, so the first
// must be the catalog. The trailer text lands inside the trailer dictionary and must consist of
// entries for it.
std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the table needs the position where it starts.
    // The first is 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  // The count is one higher than the number of objects because entry 0, the head of the free list,
  // comes first.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    // A table entry must be exactly 20 bytes, so the offset is padded to ten digits: 9 becomes
    // 0000000009.
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

library::PdfBudget pdf_budget(const std::filesystem::path& probe) {
  library::PdfBudget budget;
  budget.probe = probe;
  return budget;
}

std::int64_t stored_bytes(const RunningService& service, std::int64_t user_id) {
  vmr::Result<db::Connection> connection = db::Connection::open(service.data_dir() / app::kDatabaseFileName);
  EXPECT_TRUE(connection);
  vmr::Result<db::Statement> query =
      connection.value().prepare("SELECT storage_used FROM users WHERE id = " + std::to_string(user_id));
  EXPECT_TRUE(query);
  // The query must be stepped onto a row before a column can be read; no row means there is no
  // such user.
  vmr::Result<bool> row = query.value().step();
  EXPECT_TRUE(row && row.value());
  return query.value().integer(0);
}

std::vector<std::string> stored_files(const RunningService& service, std::int64_t user_id) {
  std::vector<std::string> names;
  std::filesystem::path folder = service.data_dir() / "library" / std::to_string(user_id);
  std::error_code error;
  // With the error code, a user without a folder gives an empty list instead of an exception.
  // Directory order is unspecified, so callers must not rely on it.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace vmr::service::testing
