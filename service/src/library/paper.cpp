/*
 * Turns papers into JSON in two ways: as nlohmann::json values, and as text appended straight to a
 * string. Both must give the same members and values, so a field added to one belongs in the other
 * too. Only the member order differs, since nlohmann::json sorts its keys while the text keeps the
 * order written here. The text path does its own escaping and UTF-8 repair through append_string.
 */
#include "library/paper.h"

#include <charconv>

#include "common/clock.h"
#include "library/text.h"

namespace vmr::service::library {
namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  // Both branches are spelled out as json because the conditional operator needs one common type.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

void append_string(std::string& out, std::string_view text) {
  std::string replaced;
  if (!is_valid_utf8(text)) {
    replaced = clean_text(text);  // also drops control characters, which valid stored text never has
    // text now views replaced, which is why replaced is declared outside this block.
    text = replaced;
  }
  out += '"';
  for (char c : text) {
    // Where char is signed, the bytes of a Chinese character are negative and would pass for
    // control characters below; the cast prevents that.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// The name is written without escaping, so it must be a plain literal such as those in
// append_json.
void append_member(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

void append_optional(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    append_string(out, *value);
  } else {
    out += "null";
  }
}

void append_integer(std::string& out, std::int64_t value) {
  // The longest 64-bit value, the lowest negative one, takes 20 characters, so to_chars cannot run
  // out of room.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

void append_json(std::string& out, const Paper& paper) {
  out += "{\"id\":";
  append_integer(out, paper.id);
  out += ",\"filename\":";
  append_string(out, paper.filename);
  // The pairs hold pointers, so no optional string is copied for each paper.
  for (auto [name, value] : {std::pair{"title", &paper.title}, std::pair{"title_zh", &paper.title_zh},
                             std::pair{"journal", &paper.journal}, std::pair{"doi", &paper.doi},
                             std::pair{"source", &paper.source}}) {
    out += ',';
    append_member(out, name);
    append_optional(out, *value);
  }
  out += ",\"authors\":";
  if (paper.authors.empty()) {
    out += "null";
  } else {
    out += '[';
    for (std::size_t i = 0; i < paper.authors.size(); ++i) {
      if (i > 0) out += ',';
      append_string(out, paper.authors[i]);
    }
    out += ']';
  }
  out += ",\"year\":";
  if (paper.year) {
    append_integer(out, *paper.year);
  } else {
    out += "null";
  }
  out += ",\"group_id\":";
  append_integer(out, paper.group_id);
  out += paper.is_favorite ? ",\"is_favorite\":true" : ",\"is_favorite\":false";
  if (paper.summary_id) {
    out += ",\"has_summary\":true,\"summary_id\":";
    append_integer(out, *paper.summary_id);
  } else {
    out += ",\"has_summary\":false,\"summary_id\":null";
  }
  out += ",\"has_translation\":false,\"size\":";
  append_integer(out, paper.size);
  out += ",\"page_count\":";
  append_integer(out, paper.page_count);
  out += ",\"created_at\":\"";
  out += common::iso_utc(paper.created_at);
  out += "\"}";
}

std::string to_json_text(const std::vector<Paper>& papers) {
  std::string out;
  // A guess of 512 bytes per paper plus the two brackets saves most regrowth; longer papers still
  // fit, as the string grows.
  out.reserve(papers.size() * 512 + 2);
  out += '[';
  for (std::size_t i = 0; i < papers.size(); ++i) {
    if (i > 0) out += ',';
    append_json(out, papers[i]);
  }
  out += ']';
  return out;
}

nlohmann::json to_json(const Paper& paper) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
  // an array.
  return {{"id", paper.id},
          {"filename", paper.filename},
          {"title", or_null(paper.title)},
          {"title_zh", or_null(paper.title_zh)},
          {"authors", paper.authors.empty() ? nlohmann::json(nullptr) : nlohmann::json(paper.authors)},
          {"year", or_null(paper.year)},
          {"journal", or_null(paper.journal)},
          {"doi", or_null(paper.doi)},
          {"source", or_null(paper.source)},
          {"group_id", paper.group_id},
          {"is_favorite", paper.is_favorite},
          {"has_summary", paper.summary_id.has_value()},
          {"summary_id", or_null(paper.summary_id)},
          {"has_translation", false},
          {"size", paper.size},
          {"page_count", paper.page_count},
          {"created_at", common::iso_utc(paper.created_at)}};
}

nlohmann::json to_json(const std::vector<Paper>& papers) {
  nlohmann::json list = nlohmann::json::array();
  for (const Paper& paper : papers) list.push_back(to_json(paper));
  return list;
}

}  // namespace vmr::service::library
