// The AI engine's options on the service's command line:
//
//   --ai-base-url URL        an OpenAI-compatible chat-completions server (http or https); the path
//                            /v1/chat/completions is added (or /chat/completions after a "/v1")
//   --ai-model NAME[:vision] a model of that server (repeatable); ":vision" marks one that reads images
//   --ai-timeout SECONDS     how long the server may send nothing before a run gives up (default 90)
//
// The API key comes only from the environment (VELLUMORA_AI_API_KEY), never from the command line,
// where other users of the machine could read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/engine_settings.h"
#include "core/result.h"

namespace vmr::service::app {

inline constexpr const char* kAiKeyVariable = "VELLUMORA_AI_API_KEY";

// Applies one AI option; false when `name` is none of them.
vmr::Result<bool> set_ai_option(ai::EngineSettings& settings, std::string_view name, std::string_view value);
bool is_ai_option(std::string_view name);
// After all options: the base address and the models go together; the key is taken in.
vmr::Status finish_ai_options(ai::EngineSettings& settings, const std::optional<std::string>& api_key);
std::string ai_usage();

}  // namespace vmr::service::app
