// What the AI engine offers: its models and the summary modes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vmr::service::ai {

// The built-in extractive engine: always present, needs no network, reads no images.
inline constexpr const char* kBuiltinModel = "vellumora-extractive";

struct ModelEntry {
  std::string model;
  bool supports_vision = false;
};

struct SummaryMode {
  const char* key;
  const char* title;
  const char* description;
  bool needs_vision;
};

const std::vector<SummaryMode>& summary_modes();
// Nullptr for a key that is not offered.
const SummaryMode* find_summary_mode(std::string_view key);

}  // namespace vmr::service::ai
