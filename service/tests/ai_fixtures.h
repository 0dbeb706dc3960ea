// Shared pieces of the AI tests: small PDFs with known text, and the events of an AI event stream.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vmr::service::testing {

// A PDF whose page N shows the lines of pages[N-1], one under the other (an empty line leaves a gap,
// which ends a paragraph).
std::string text_pdf(const std::vector<std::vector<std::string>>& pages);

struct Event {
  std::string type;
  nlohmann::json data;
};

// The "data:" events of a whole event-stream body, in order.
std::vector<Event> events_of(const std::string& body);

}  // namespace vmr::service::testing
