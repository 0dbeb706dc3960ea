// Test helpers for the library endpoints: a registered, signed-in user speaking the API of a running
// service, multipart uploads, and PDF fixtures written with cairo.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "library/pdf_probe.h"
#include "library/pdf_writer.h"
#include "test_service.h"

namespace vmr::service::testing {

struct LibraryAnswer {
  int status = 0;
  nlohmann::json body;

  std::string detail() const { return body.is_object() ? body.value("detail", "") : ""; }
};

// One file of a multipart upload.
struct UploadFile {
  std::string filename;
  std::string content;
  std::string field = "files";
};

class LibraryClient {
 public:
  // Registers `email` on `service` and signs in on the desktop.
  LibraryClient(RunningService& service, const std::string& email);

  LibraryAnswer get(const std::string& path) const;
  LibraryAnswer post(const std::string& path, const nlohmann::json& body) const;
  LibraryAnswer post_empty(const std::string& path) const;
  LibraryAnswer post_text(const std::string& path, const std::string& body,
                          const std::string& content_type) const;
  LibraryAnswer patch(const std::string& path, const nlohmann::json& body) const;
  LibraryAnswer del(const std::string& path) const;
  LibraryAnswer upload(std::int64_t group_id, const std::vector<UploadFile>& files) const;

  // Creates a group and gives its id (fails the test on a refusal).
  std::int64_t create_group(const std::string& name, std::optional<std::int64_t> parent = std::nullopt) const;
  // The id of the user's system group.
  std::int64_t system_group() const;
  // Uploads one PDF and gives the new paper.
  nlohmann::json upload_pdf(std::int64_t group_id, const std::string& filename, const std::string& pdf) const;
  // GET /api/groups: the groups as (id → group).
  nlohmann::json groups() const;
  std::int64_t user_id() const { return user_id_; }
  const std::string& token() const { return token_; }

 private:
  httplib::Headers auth() const;
  RunningService& service_;
  std::string token_;
  std::int64_t user_id_ = 0;
};

// A PDF written by cairo with this title and these authors (Info dictionary), `pages` pages long.
std::string make_pdf(const std::string& title = "Attention Mechanisms for Neural Machine Translation",
                     const std::vector<std::string>& authors = {"Lin Wang", "Maria Garcia"}, int pages = 3,
                     const std::string& doi = "10.5555/test.2021.0042", int year = 2021);

// A PDF written object by object: `objects` become objects 1, 2, ... (object 1 the catalog), with
// a correct cross-reference table; `trailer` is added to the trailer dictionary (such as "/Info 5 0 R").
std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer = "");

// The default budget, with the probe `probe` (the one this build made when not given).
library::PdfBudget pdf_budget(const std::filesystem::path& probe = VMR_PDF_PROBE_BINARY);

// storage_used of the user, read from the database file.
std::int64_t stored_bytes(const RunningService& service, std::int64_t user_id);

// The PDF files in the user's library folder.
std::vector<std::string> stored_files(const RunningService& service, std::int64_t user_id);

}  // namespace vmr::service::testing
