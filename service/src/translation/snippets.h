// The instant translation of a passage selected in the reader (POST /api/translate-text), through the
// configured model: `ai` for sentences, formulas and longer passages (metered), `machine` for words
// and short phrases. The answer is always a checked translation, never the passage handed back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "accounts/user.h"
#include "ai/engine.h"
#include "http/problem.h"

namespace vmr::service::translation {

inline constexpr std::size_t kMaxSnippetCharacters = 5000;
inline constexpr std::size_t kMaxMachineCharacters = 300;

// {"mode", "text"}; 400 for an empty or too long passage or an unknown mode, 409 without a model,
// 402 without allowance, 502 when the model gives no usable translation.
http::Outcome<nlohmann::json> translate_snippet(ai::AiEngine& engine, const accounts::User& user,
                                                const std::string& text, const std::string& mode);

}  // namespace vmr::service::translation
