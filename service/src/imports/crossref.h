// Looking papers up in a Crossref-compatible REST API ("/works/{doi}" and "/works?query.bibliographic="),
// to check the metadata read from a PDF. Speaks the public API's protocol over libcurl; the endpoint
// is a service option and off unless configured.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vmr::service::imports {

// One work as Crossref describes it; fields it leaves out are empty.
struct CrossrefWork {
  std::string title;
  std::vector<std::string> authors;  // "Family, Given", or the name as given
  std::string journal;
  std::optional<std::int64_t> year;
  std::string doi;
};

// The part of a "/works" answer this service reads: the work of a DOI lookup (`message`), or the
// items of a query (`message.items`). An error naming what is wrong when the text is not JSON or
// not a works answer.
vmr::Result<std::vector<CrossrefWork>> parse_works(std::string_view body);

// How alike two titles are, from 0 to 1: the overlap of their words (CJK characters count as words)
// after case, punctuation and spacing are set aside.
double title_similarity(std::string_view a, std::string_view b);

inline constexpr double kSameTitle = 0.85;

class CrossrefClient {
 public:
  // `base_url` such as "https://api.crossref.org" (no trailing "/works"). Each request gives up
  // after `timeout`.
  CrossrefClient(std::string base_url, std::chrono::milliseconds timeout);

  // The work registered under `doi`; nullopt when there is none (404). Errors say why the lookup
  // could not be made (unreachable, timeout, not JSON).
  vmr::Result<std::optional<CrossrefWork>> by_doi(std::string_view doi) const;
  // The best-matching works for a title, best first.
  vmr::Result<std::vector<CrossrefWork>> by_title(std::string_view title) const;

 private:
  struct Answer {
    long status = 0;
    std::string body;
  };
  vmr::Result<Answer> fetch(const std::string& url) const;

  std::string base_url_;
  std::chrono::milliseconds timeout_;
};

}  // namespace vmr::service::imports
