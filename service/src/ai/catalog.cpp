/*
 * Holds the fixed table of summary modes and looks one up by key; the table is built on first use
 * and never changes, so returned pointers stay valid while the program runs.
 */
#include "ai/catalog.h"

namespace vmr::service::ai {

const std::vector<SummaryMode>& summary_modes() {
  static const std::vector<SummaryMode> modes = {
      {"academic_summary", "学术总结", "提炼研究问题、方法、结果与结论。", false},
      {"figure_summary", "Figure总结", "逐一解读论文中的图表（需要支持识图的模型）。", true},
      {"critical_review", "批判性精读", "梳理论文的主张，并找出局限、争议与待解决的问题。", false},
  };
  return modes;
}

const SummaryMode* find_summary_mode(std::string_view key) {
  for (const SummaryMode& mode : summary_modes()) {
    if (key == mode.key) return &mode;
  }
  return nullptr;
}

}  // namespace vmr::service::ai
