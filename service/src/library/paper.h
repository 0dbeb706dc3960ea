// One PDF of the user's library with the metadata read from it, as the API shows it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vmr::service::library {

struct Paper {
  std::int64_t id = 0;
  std::int64_t group_id = 0;
  std::string filename;  // the name shown in the library; never a path
  std::optional<std::string> title;
  std::optional<std::string> title_zh;
  std::vector<std::string> authors;
  std::optional<std::int64_t> year;
  std::optional<std::string> journal;
  std::optional<std::string> doi;
  std::optional<std::string> source;  // where the metadata came from
  std::int64_t page_count = 0;
  std::int64_t size = 0;  // bytes of the stored PDF
  bool is_favorite = false;
  std::int64_t created_at = 0;             // Unix seconds
  std::optional<std::int64_t> summary_id;  // the latest AI summary of the paper, if any
};

// {"id", "filename", "title", "title_zh", "authors" (null when none), "year", "journal", "doi",
// "source", "group_id", "is_favorite", "has_summary", "summary_id", "has_translation", "size",
// "page_count", "created_at" (ISO 8601, UTC)}. Absent values are null; "has_summary" says whether
// "summary_id" names a summary. No translations exist for papers yet, so "has_translation" is false.
nlohmann::json to_json(const Paper& paper);

nlohmann::json to_json(const std::vector<Paper>& papers);

// The JSON text of to_json(papers), written directly: a group of ten thousand papers is answered
// several times faster than through nlohmann::json. Invalid UTF-8 is replaced, as in http::Reply.
std::string to_json_text(const std::vector<Paper>& papers);

// Appends the JSON text of to_json(paper) to `out`, as to_json_text does for each paper.
void append_json(std::string& out, const Paper& paper);

}  // namespace vmr::service::library
