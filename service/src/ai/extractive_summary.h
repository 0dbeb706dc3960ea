// The built-in engine's summaries: sentences of the paper itself, ranked and quoted word for word with
// their page. It never writes a sentence that is not in the paper; its output says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ai/passages.h"

namespace vmr::service::ai {

inline constexpr const char* kExtractiveNotice =
    "> 本结果由内置抽取式引擎生成：以下每一句均逐字摘自论文原文并注明页码，引擎不改写、不补充任何内容。";

// The paper's best sentences for `mode` ("critical_review" adds the sentences that weigh limits and
// open questions), as Markdown. Empty when the passages hold no usable sentence.
std::string extractive_summary(const std::vector<Passage>& passages, std::string_view mode);

// A rough token count of `text`: one per CJK character, one per four other bytes.
std::int64_t approximate_tokens(std::string_view text);

}  // namespace vmr::service::ai
