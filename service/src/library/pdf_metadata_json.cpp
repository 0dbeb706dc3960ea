/*
 * Converts PdfMetadata to a JSON object and rebuilds it from JSON, checking types and cleaning
 * texts on the way in. A wrong type for the page count, the year or the author list rejects the
 * whole object, while a text field that is not a string, or is blank after cleaning, just stays
 * unset.
 */
#include "library/pdf_metadata_json.h"

#include "library/text.h"

namespace vmr::service::library {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxTextCharacters = 1024;
constexpr std::size_t kMaxAuthors = 100;

// The cut falls between code points, so it cannot split a UTF-8 sequence.
std::optional<std::string> clean_field(const json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string cleaned = clean_line(value.get_ref<const std::string&>());
  if (cleaned.empty()) return std::nullopt;
  return std::string(first_code_points(cleaned, kMaxTextCharacters));
}

}  // namespace

json metadata_to_json(const PdfMetadata& metadata) {
  json value = {{"page_count", metadata.page_count}, {"authors", metadata.authors}};
  if (metadata.title) value["title"] = *metadata.title;
  if (metadata.year) value["year"] = *metadata.year;
  if (metadata.doi) value["doi"] = *metadata.doi;
  if (metadata.journal) value["journal"] = *metadata.journal;
  return value;
}

std::optional<PdfMetadata> metadata_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json& pages = value.value("page_count", json());
  // A missing count arrives as null and fails the type test. One above the signed 64-bit range
  // turns negative in the conversion and is refused as well.
  if (!pages.is_number_integer() || pages.get<std::int64_t>() < 0) return std::nullopt;
  PdfMetadata metadata;
  metadata.page_count = pages.get<std::int64_t>();
  if (value.contains("title")) metadata.title = clean_field(value.at("title"));
  if (value.contains("doi")) metadata.doi = clean_field(value.at("doi"));
  if (value.contains("journal")) metadata.journal = clean_field(value.at("journal"));
  if (value.contains("year")) {
    const json& year = value.at("year");
    if (!year.is_number_integer()) return std::nullopt;
    metadata.year = year.get<std::int64_t>();
  }
  const json& authors = value.value("authors", json::array());
  if (!authors.is_array()) return std::nullopt;
  for (const json& author : authors) {
    // Counts the names kept, so blank entries do not use up the limit.
    if (metadata.authors.size() == kMaxAuthors) break;
    if (std::optional<std::string> name = clean_field(author)) metadata.authors.push_back(std::move(*name));
  }
  return metadata;
}

}  // namespace vmr::service::library
