// How the AI engine is set up: the OpenAI-compatible provider (none unless a base address is given)
// and how often an idle event stream is kept alive.
#pragma once

#include <chrono>

#include "ai/chat_completions.h"

namespace vmr::service::ai {

struct EngineSettings {
  ProviderSettings provider;
  std::chrono::milliseconds keep_alive{15'000};
};

}  // namespace vmr::service::ai
