/*
 * Converts a layout to JSON and back, so that it can cross from the PDF probe to the service.
 * Writing leaves out optional block fields that are empty, and reading fills them with the same
 * defaults, so the two directions must be changed together. Reading is all or nothing for blocks
 * and warnings: one malformed entry rejects the whole layout.
 */
#include "translation/layout.h"

namespace vmr::service::translation {
namespace {

void put_if(nlohmann::json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

nlohmann::json block_to_json(const LayoutBlock& block) {
  nlohmann::json out{{"id", block.id},     {"type", block.type}, {"role", block.role},
                     {"text", block.text}, {"page", block.page}, {"translate", block.translate}};
  put_block_details(out, block);
  return out;
}

// The six fields read with at() are required, and a missing one throws. The fields read with
// value() may be absent, but a wrong type throws there too. The catch turns either case into an
// empty result.
std::optional<LayoutBlock> block_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  try {
    LayoutBlock block;
    block.id = value.at("id").get<std::string>();
    block.type = value.at("type").get<std::string>();
    block.role = value.at("role").get<std::string>();
    block.text = value.at("text").get<std::string>();
    block.page = value.at("page").get<int>();
    block.translate = value.at("translate").get<bool>();
    block.level = value.value("level", 0);
    block.figure_label = value.value("figure_label", "");
    block.caption_for = value.value("caption_for", "");
    block.equation_label = value.value("equation_label", "");
    block.asset = value.value("asset", "");
    block.width = value.value("width", 0);
    block.height = value.value("height", 0);
    block.width_em = value.value("width_em", 0.0);
    return block;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Shared with callers outside this file, so it adds to an existing object and leaves its other
// keys alone.
void put_block_details(nlohmann::json& out, const LayoutBlock& block) {
  if (block.level > 0) out["level"] = block.level;
  put_if(out, "figure_label", block.figure_label);
  put_if(out, "caption_for", block.caption_for);
  put_if(out, "equation_label", block.equation_label);
  // The size describes the image, so it is written only together with an asset; without one, both
  // dimensions read back as 0.
  if (!block.asset.empty()) {
    out["asset"] = block.asset;
    out["width"] = block.width;
    out["height"] = block.height;
  }
  if (block.width_em > 0) out["width_em"] = block.width_em;
}

nlohmann::json layout_to_json(const Layout& layout) {
  nlohmann::json blocks = nlohmann::json::array();
  for (const LayoutBlock& block : layout.blocks) blocks.push_back(block_to_json(block));
  nlohmann::json out{{"pages", layout.pages}, {"blocks", blocks}, {"warnings", layout.warnings}};
  // Written as null when unset, so the key is present either way.
  out["preserved_from_page"] =
      layout.preserved_from_page ? nlohmann::json(*layout.preserved_from_page) : nlohmann::json(nullptr);
  return out;
}

std::optional<Layout> layout_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto blocks = value.find("blocks");
  auto warnings = value.find("warnings");
  // Both arrays must be present, though they may be empty: a page set without text is still a
  // layout.
  if (blocks == value.end() || !blocks->is_array() || warnings == value.end() || !warnings->is_array())
    return std::nullopt;
  Layout layout;
  layout.pages = value.value("pages", 0);
  for (const nlohmann::json& item : *blocks) {
    std::optional<LayoutBlock> block = block_from_json(item);
    // Skipping a bad block instead would silently lose part of the document.
    if (!block) return std::nullopt;
    layout.blocks.push_back(std::move(*block));
  }
  for (const nlohmann::json& item : *warnings) {
    if (!item.is_string()) return std::nullopt;
    layout.warnings.push_back(item.get<std::string>());
  }
  auto from = value.find("preserved_from_page");
  // Null, absent and non-integer values all leave the field unset.
  if (from != value.end() && from->is_number_integer()) layout.preserved_from_page = from->get<int>();
  return layout;
}

}  // namespace vmr::service::translation
