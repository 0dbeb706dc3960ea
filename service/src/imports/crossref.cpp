/*
 * Queries the works API by DOI or by title and turns the JSON into CrossrefWork records. Both
 * lookups escape their argument, go through fetch() for the transfer, check the HTTP status and
 * hand the body to parse_works(). Transport failures, unexpected statuses and unreadable answers
 * come back as errors with a Chinese message, while absent or oddly typed fields within a work are
 * left empty. title_similarity() is independent of the network and compares two titles by their
 * words.
 */
#include "imports/crossref.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "library/text.h"

namespace vmr::service::imports {
namespace {

using nlohmann::json;

// Upper limit of 4 MiB on a response body, enforced in collect() as the data arrives, so memory
// use stays bounded whatever the server sends.
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
constexpr int kQueryRows = 5;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Accepts a plain string or an array whose first element is a string, because the API gives "DOI"
// as the former and "title" as the latter; anything else yields an empty string. `object` must be
// a JSON object, since value() throws on other types, so callers check that first.
std::string first_string(const json& object, const char* key) {
  const json& value = object.value(key, json());
  if (value.is_string()) return library::clean_line(value.get<std::string>());
  if (value.is_array() && !value.empty() && value.front().is_string()) {
    return library::clean_line(value.front().get<std::string>());
  }
  return {};
}

// Tries the dates in order of preference and takes the first that has an integer year. With
// "published-print" absent and "issued" holding {"date-parts": [[2021, 3]]}, the result is 2021; a
// date such as [[null]] is passed over and the next key is tried.
std::optional<std::int64_t> year_of(const json& work) {
  for (const char* key : {"published-print", "published-online", "issued", "published", "created"}) {
    const json& date = work.value(key, json());
    if (!date.is_object()) continue;
    const json& parts = date.value("date-parts", json());
    if (parts.is_array() && !parts.empty() && parts[0].is_array() && !parts[0].empty() &&
        parts[0][0].is_number_integer()) {
      return parts[0][0].get<std::int64_t>();
    }
  }
  return std::nullopt;
}

CrossrefWork work_of(const json& item) {
  CrossrefWork work;
  work.title = first_string(item, "title");
  work.journal = first_string(item, "container-title");
  work.doi = first_string(item, "DOI");
  work.year = year_of(item);
  const json& authors = item.value("author", json::array());
  if (authors.is_array()) {
    for (const json& author : authors) {
      if (!author.is_object()) continue;
      std::string family = first_string(author, "family");
      std::string given = first_string(author, "given");
      // An author without a family name, such as an organisation, falls back to "name". The given
      // name is added only to a family name, so "Wang" and "Li" give "Wang, Li"; an entry with
      // neither family nor name is skipped.
      std::string name = family.empty() ? first_string(author, "name") : family;
      if (!family.empty() && !given.empty()) name += ", " + given;
      if (!name.empty()) work.authors.push_back(std::move(name));
    }
  }
  return work;
}

// Words of a title for comparison: ASCII letters and digits lower-cased, each other character of
// a non-ASCII script on its own.
std::multiset<std::string> words(std::string_view text) {
  // A multiset keeps repeated words, so they count as often as they occur, and keeps them sorted
  // for the intersection in title_similarity(). "Deep-Learning 模型" gives "deep", "learning", "模"
  // and "型".
  std::multiset<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.insert(std::move(word));
    word.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (std::isalnum(c)) {
        word += static_cast<char>(std::tolower(c));
      } else {
        flush();
      }
      ++i;
      continue;
    }
    flush();
    // The lead byte gives the length of the UTF-8 sequence; a stray continuation byte counts as
    // one, so the loop always advances. substr() stops at the end of the text if the sequence is
    // cut short.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::string glyph(text.substr(i, length));
    // Full-width punctuation is not a word.
    if (glyph != "，" && glyph != "。" && glyph != "：" && glyph != "、" && glyph != "（" && glyph != "）") {
      out.insert(std::move(glyph));
    }
    i += length;
  }
  flush();
  return out;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  std::size_t bytes = size * count;
  // Returning fewer bytes than were delivered makes libcurl abort, and fetch() then reports its
  // general connection error.
  if (body->size() + bytes > kMaxAnswerBytes) return 0;  // ends the transfer with an error
  body->append(data, bytes);
  return bytes;
}

}  // namespace

vmr::Result<std::vector<CrossrefWork>> parse_works(std::string_view body) {
  // With exceptions turned off, malformed text produces a discarded value to test for instead of a
  // throw.
  json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded()) return vmr::Error{"Crossref 返回的不是 JSON"};
  if (!answer.is_object() || !answer.contains("message") || !answer.at("message").is_object()) {
    return vmr::Error{"Crossref 返回的内容无法识别"};
  }
  const json& message = answer.at("message");
  std::vector<CrossrefWork> works;
  // A query answer holds "items", possibly an empty array, which gives an empty result. Without
  // that key the message itself is taken as the single work.
  if (message.contains("items")) {
    if (!message.at("items").is_array()) return vmr::Error{"Crossref 返回的内容无法识别"};
    for (const json& item : message.at("items")) {
      if (item.is_object()) works.push_back(work_of(item));
    }
    return works;
  }
  works.push_back(work_of(message));
  return works;
}

double title_similarity(std::string_view a, std::string_view b) {
  std::multiset<std::string> left = words(a);
  std::multiset<std::string> right = words(b);
  if (left.empty() || right.empty()) return 0;
  std::vector<std::string> shared;
  std::set_intersection(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(shared));
  // Twice the shared words over the total of both titles: "a b c" and "a b d" share two of six,
  // giving 4 / 6, about 0.67. Identical titles give 1, and the early return above avoids dividing
  // by zero.
  return 2.0 * static_cast<double>(shared.size()) / static_cast<double>(left.size() + right.size());
}

CrossrefClient::CrossrefClient(std::string base_url, std::chrono::milliseconds timeout)
    : base_url_(std::move(base_url)), timeout_(timeout) {
  static std::once_flag initialised;
  // libcurl's global setup has to run before any handle is used, and once is enough for all
  // clients in the process.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

vmr::Result<CrossrefClient::Answer> CrossrefClient::fetch(const std::string& url) const {
  // Each call has its own handle, so lookups running at the same time on one client share no
  // transfer state.
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return vmr::Error{"Crossref 请求无法创建"};
  Answer answer;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Vellumora-Service/1.0");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  CURLcode code = curl_easy_perform(curl.get());
  if (code == CURLE_OPERATION_TIMEDOUT) return vmr::Error{"Crossref 查询超时"};
  if (code != CURLE_OK) return vmr::Error{"Crossref 无法连接"};
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

vmr::Result<std::optional<CrossrefWork>> CrossrefClient::by_doi(std::string_view doi) const {
  // Escaping also covers the slash inside a DOI, so "10.1000/182" becomes "10.1000%2F182" and
  // stays one path segment.
  std::unique_ptr<char, CurlTextDeleter> escaped(
      curl_easy_escape(nullptr, doi.data(), static_cast<int>(doi.size())));
  if (!escaped) return vmr::Error{"Crossref 请求无法创建"};
  vmr::Result<Answer> answer = fetch(base_url_ + "/works/" + escaped.get());
  if (!answer) return answer.error();
  if (answer.value().status == 404) return std::optional<CrossrefWork>();
  if (answer.value().status != 200) {
    return vmr::Error{"Crossref 返回了错误 (" + std::to_string(answer.value().status) + ")"};
  }
  vmr::Result<std::vector<CrossrefWork>> works = parse_works(answer.value().body);
  if (!works) return works.error();
  if (works.value().empty()) return std::optional<CrossrefWork>();
  return std::optional<CrossrefWork>(std::move(works.value().front()));
}

vmr::Result<std::vector<CrossrefWork>> CrossrefClient::by_title(std::string_view title) const {
  std::unique_ptr<char, CurlTextDeleter> escaped(
      curl_easy_escape(nullptr, title.data(), static_cast<int>(title.size())));
  if (!escaped) return vmr::Error{"Crossref 请求无法创建"};
  vmr::Result<Answer> answer = fetch(base_url_ + "/works?rows=" + std::to_string(kQueryRows) +
                                     "&query.bibliographic=" + escaped.get());
  if (!answer) return answer.error();
  if (answer.value().status != 200) {
    return vmr::Error{"Crossref 返回了错误 (" + std::to_string(answer.value().status) + ")"};
  }
  return parse_works(answer.value().body);
}

}  // namespace vmr::service::imports
