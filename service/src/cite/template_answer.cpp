/*
 * Builds the chat messages that ask a model for an entry template and filters what it answers. The
 * answer is first reduced to one bare line, then accepted only if its placeholders and bracketed
 * type codes are in the fixed lists here. The prompt text names the same placeholders and codes as
 * those lists, so the three have to change together, or answers that follow the prompt are
 * rejected.
 */
#include "cite/template_answer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vmr::service::cite {
namespace {

// The names include their braces, because placeholders_known compares the whole "{...}" run.
constexpr std::array<std::string_view, 11> kPlaceholders = {
    "{序号}", "{作者}", "{标题}", "{类型}", "{期刊}", "{年份}", "{卷}", "{期}", "{页码}", "{DOI}", "{URL}"};
// The document type codes of bibliography entries; "[{类型}]" stands for whichever applies.
constexpr std::array<std::string_view, 6> kTypeCodes = {"J", "C", "M", "D", "R", "EB/OL"};
// Counted in bytes, not characters: "{作者}" alone takes 8.
constexpr std::size_t kMaxTemplateBytes = 600;

constexpr std::string_view kSystem =
    "你是参考文献格式专家。用户给出一条参考文献示例，请把它改写为格式模板：把示例中的具体内容替换为占位符，"
    "保留原有的标点、空格和括号。可用占位符只有：{序号}（编号，如 "
    "[1]）、{作者}、{标题}、{类型}（文献类型标识，"
    "如 J、C、M、D、R、EB/OL，写作 [{类型}]）、{期刊}、{年份}、{卷}、{期}、{页码}、{DOI}、{URL}。"
    "不要使用其他占位符。只输出一行模板，不要解释。\n"
    "示例：[1] 作者甲, 作者乙. 论文标题[J]. 期刊名称, 2026, 12(3): 1-10.\n"
    "模板：{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}, {卷}({期}): {页码}.";

std::string trimmed(std::string_view text) {
  std::size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string_view::npos) return "";
  std::size_t to = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(from, to - from + 1));
}

// The first line of `answer` that is neither empty nor a code fence, without surrounding quotes or
// backticks and without a leading "模板：" label.
std::string template_line(const std::string& answer) {
  std::size_t start = 0;
  while (start <= answer.size()) {
    // The last line may have no line feed; its end is then the end of the answer, and the next
    // start lies past it and stops the loop.
    std::size_t end = std::min(answer.find('\n', start), answer.size());
    std::string line = trimmed(std::string_view(answer).substr(start, end - start));
    start = end + 1;
    // A fence line is skipped whole, including any language name after the backticks.
    if (line.empty() || line.starts_with("```")) continue;
    for (std::string_view label : {"模板：", "模板:", "Template:"}) {
      if (line.starts_with(label)) line = trimmed(std::string_view(line).substr(label.size()));
    }
    // Quotes are peeled in matching pairs, and repeatedly, so a line wrapped in both backticks and
    // double quotes loses both.
    while (line.size() >= 2 && line.front() == line.back() && (line.front() == '`' || line.front() == '"'))
      line = trimmed(std::string_view(line).substr(1, line.size() - 2));
    return line;
  }
  return "";
}

bool known_placeholder(std::string_view name) {
  return std::find(kPlaceholders.begin(), kPlaceholders.end(), name) != kPlaceholders.end();
}

// A bracketed run of capitals and slashes is a type code; it must be one the pane writes.
bool looks_like_type_code(std::string_view inside) {
  return !inside.empty() &&
         std::all_of(inside.begin(), inside.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '/'; });
}

// Sets `any` when a placeholder is found but never resets it, so the caller starts it at false.
bool placeholders_known(const std::string& line, bool& any) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    // A closing brace that belongs to a placeholder is skipped below, so one met here has no
    // opening brace.
    if (line[at] == '}') return false;
    if (line[at] != '{') continue;
    // Searching for either brace catches nesting: in "{{作者}" the next brace is another opening
    // one, and the line is rejected.
    std::size_t end = line.find_first_of("{}", at + 1);
    if (end == std::string::npos || line[end] != '}') return false;
    if (!known_placeholder(std::string_view(line).substr(at, end - at + 1))) return false;
    any = true;
    at = end;
  }
  return true;
}

bool type_codes_known(const std::string& line) {
  for (std::size_t at = line.find('['); at != std::string::npos; at = line.find('[', at + 1)) {
    std::size_t end = line.find(']', at + 1);
    // An unclosed bracket holds no complete code, and no later bracket can be closed either.
    if (end == std::string::npos) return true;
    std::string_view inside = std::string_view(line).substr(at + 1, end - at - 1);
    // "[J/OL]" is rejected as an unlisted code, while "[{类型}]" and "[1]" pass because they do not
    // look like codes at all.
    if (looks_like_type_code(inside) &&
        std::find(kTypeCodes.begin(), kTypeCodes.end(), inside) == kTypeCodes.end())
      return false;
  }
  return true;
}

void add_field(std::string& text, std::string_view name, const std::optional<std::string>& value) {
  // Absent and empty values add no line, so `fields` stays empty for a record without usable data.
  if (value && !value->empty()) text.append(name).append("：").append(*value).append("\n");
}

}  // namespace

std::vector<ai::ChatMessage> template_prompt(const std::string& example,
                                             const std::optional<library::Paper>& record) {
  std::string user = "参考文献示例：\n" + trimmed(example) + "\n";
  if (record) {
    std::string fields;
    add_field(fields, "标题", record->title);
    add_field(fields, "期刊", record->journal);
    std::string authors;
    // Joined with semicolons, since a single name may contain a comma.
    for (const std::string& author : record->authors) authors += (authors.empty() ? "" : "; ") + author;
    add_field(fields, "作者", authors);
    if (record->year) add_field(fields, "年份", std::to_string(*record->year));
    add_field(fields, "DOI", record->doi);
    // The heading is written only when at least one field follows it.
    if (!fields.empty()) user += "\n这条示例引用的文献的字段：\n" + fields;
  }
  return {ai::ChatMessage{"system", std::string(kSystem)}, ai::ChatMessage{"user", std::move(user)}};
}

std::optional<std::string> checked_template(const std::string& answer) {
  std::string line = template_line(answer);
  // An answer with no usable line arrives here as an empty string.
  if (line.empty() || line.size() > kMaxTemplateBytes) return std::nullopt;
  bool any = false;
  // placeholders_known has to run before `any` is read; a line of plain text passes it but has
  // nothing to fill in.
  if (!placeholders_known(line, any) || !any || !type_codes_known(line)) return std::nullopt;
  return line;
}

}  // namespace vmr::service::cite
