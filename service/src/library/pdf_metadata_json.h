// PdfMetadata as the JSON line the PDF probe prints, and back. The reading side trusts nothing in it:
// the probe has just parsed a file from outside, so every field is checked and cleaned again.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "library/pdf_metadata.h"

namespace vmr::service::library {

nlohmann::json metadata_to_json(const PdfMetadata& metadata);

// nullopt when `value` is not an object of that form (wrong types, a negative page count). Texts
// are cleaned to single lines and cut to the lengths the reader allows.
std::optional<PdfMetadata> metadata_from_json(const nlohmann::json& value);

}  // namespace vmr::service::library
