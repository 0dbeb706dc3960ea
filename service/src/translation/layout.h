// The translated document's building blocks as the layout analysis finds them: text, headings,
// captions and figures in reading order, with what the analysis noticed about pages it could not
// read reliably. The analysis runs in the PDF probe; the service reads its answer as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vmr::service::translation {

struct LayoutBlock {
  std::string id;
  std::string type = "text";  // text, heading, table, figure
  std::string role = "body";  // see the manifest's roles
  std::string text;           // the source text (Markdown-free, lines joined)
  int page = 1;               // 1-based
  int level = 0;              // headings
  std::string figure_label;
  std::string caption_for;
  std::string equation_label;
  std::string asset;  // PNG file name in the job's directory
  int width = 0;
  int height = 0;
  double width_em = 0;
  // False for text kept in the original: authors, publication metadata, references, figures.
  bool translate = true;
};

struct Layout {
  int pages = 0;
  std::vector<LayoutBlock> blocks;
  std::vector<std::string> warnings;
  std::optional<int> preserved_from_page;
};

nlohmann::json layout_to_json(const Layout& layout);
// Adds the block's optional fields (level, labels, asset and its size) to `out`, leaving out empty ones.
void put_block_details(nlohmann::json& out, const LayoutBlock& block);
// Empty when `value` is not a layout (a probe that answered in a wrong form).
std::optional<Layout> layout_from_json(const nlohmann::json& value);

}  // namespace vmr::service::translation
