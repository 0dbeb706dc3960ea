/*
 * Turns a summary request into two chat messages, a fixed system instruction and a user message,
 * and streams the model's reply through the completions client. The user message joins a task
 * chosen by mode with the paper's passages under page markers. A byte limit on the paper's text
 * decides where it ends and whether the model is told of the cut.
 */
#include "ai/chat_provider.h"

#include <string_view>

namespace vmr::service::ai {
namespace {

constexpr std::string_view kSystem =
    "你是严谨的学术文献阅读助手。只依据用户提供的论文原文作答，不编造原文中没有的内容；"
    "引用原文观点时用「（第 N 页）」注明页码。使用简体中文和 Markdown 输出，"
    "章节标题用加粗的编号（如 **1. 研究问题**）。";

std::string_view task_of(std::string_view mode) {
  if (mode == "critical_review") {
    return "请对这篇论文做批判性精读：先概括论文的核心主张与证据，再逐条指出方法或论证上的局限、"
           "可能的争议和尚未解决的问题，并说明理由。";
  }
  if (mode == "figure_summary") {
    return "请逐一解读论文中的图和表：依据正文与图表标题说明每个图表展示了什么、支持了哪个结论；"
           "原文没有交代的细节请明确说明无法从文本判断。";
  }
  return "请写一份学术总结，依次提炼研究问题、方法、主要结果与结论，并指出论文的贡献。";
}

// Cuts `text` to at most `max` bytes at a character boundary.
std::string_view head(std::string_view text, std::size_t max) {
  // `text[max]` is the first byte dropped; while it is a UTF-8 continuation byte the cut moves
  // back. With `max` 4, two ASCII letters and a three-byte character are cut to 2 bytes.
  if (text.size() <= max) return text;
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return text.substr(0, max);
}

}  // namespace

std::vector<ChatMessage> summary_prompt(const SummaryRequest& request) {
  std::string paper;
  int page = 0;
  bool cut = false;
  if (request.passages != nullptr) {
    for (const Passage& passage : *request.passages) {
      std::string piece;
      if (passage.page != page) {
        page = passage.page;
        piece = "\n[第 " + std::to_string(page) + " 页]\n";
      }
      piece += passage.quote;
      piece += '\n';
      if (paper.size() + piece.size() > kMaxPromptPaperBytes) {
        // `paper` is never over the limit here, so the subtraction cannot wrap; page markers count
        // too.
        paper += head(piece, kMaxPromptPaperBytes - paper.size());
        cut = true;
        break;
      }
      paper += piece;
    }
  }
  std::string user(task_of(request.mode));
  user += "\n\n论文原文";
  user += cut ? "（篇幅所限，只给出前面部分）：\n" : "：\n";
  user += paper;
  return {ChatMessage{"system", std::string(kSystem)}, ChatMessage{"user", std::move(user)}};
}

vmr::Result<Usage> ChatProvider::summarize(const SummaryRequest& request, const TextSink& sink,
                                           const tasks::CancelToken& cancel) {
  return client_.stream(request.model, summary_prompt(request), sink, cancel);
}

}  // namespace vmr::service::ai
