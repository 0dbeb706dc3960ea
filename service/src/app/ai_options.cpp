/*
 * Turns the AI options of the command line into engine settings. set_ai_option checks and stores
 * one option at a time, in whatever order they come. finish_ai_options has to run after the last
 * one, because only then is it known whether an address and a model were both given.
 */
#include "app/ai_options.h"

#include <charconv>

namespace vmr::service::app {
namespace {

constexpr std::string_view kVisionSuffix = ":vision";
constexpr std::size_t kMaxModelName = 200;

bool plain_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxModelName) return false;
  // Refuses spaces, control characters and DEL. Without the cast, a UTF-8 byte such as 0xC3 would
  // be negative where char is signed and would count as a control character.
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool is_ai_option(std::string_view name) {
  return name == "--ai-base-url" || name == "--ai-model" || name == "--ai-timeout";
}

vmr::Result<bool> set_ai_option(ai::EngineSettings& settings, std::string_view name, std::string_view value) {
  ai::ProviderSettings& provider = settings.provider;
  if (name == "--ai-base-url") {
    if (!value.starts_with("http://") && !value.starts_with("https://")) {
      return vmr::Error{"--ai-base-url needs an http(s) address, not '" + std::string(value) + "'"};
    }
    provider.base_url = std::string(value);
    return true;
  }
  if (name == "--ai-model") {
    ai::ModelEntry entry{std::string(value), false};
    // Only this exact ending is cut off: "llava:vision" becomes the model "llava" with vision,
    // while "llama3:8b" stays whole.
    if (value.ends_with(kVisionSuffix)) {
      entry.model = std::string(value.substr(0, value.size() - kVisionSuffix.size()));
      entry.supports_vision = true;
    }
    // Checked after the cut, so a bare ":vision" is refused as an empty name. The built-in
    // engine's name is reserved.
    if (!plain_name(entry.model) || entry.model == ai::kBuiltinModel) {
      return vmr::Error{"--ai-model needs a model name (NAME or NAME:vision), not '" + std::string(value) +
                        "'"};
    }
    // Names are compared without the suffix, so "m" and "m:vision" count as the same model given
    // twice.
    for (const ai::ModelEntry& known : provider.models) {
      if (known.model == entry.model) return vmr::Error{"--ai-model '" + entry.model + "' is given twice"};
    }
    provider.models.push_back(std::move(entry));
    return true;
  }
  if (name == "--ai-timeout") {
    long seconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The end check refuses trailing text such as "90s", which from_chars would otherwise read as
    // 90.
    if (error != std::errc() || end != value.data() + value.size() || seconds < 5 || seconds > 3600) {
      return vmr::Error{"--ai-timeout needs a number from 5 to 3600, not '" + std::string(value) + "'"};
    }
    provider.idle_timeout = std::chrono::seconds(seconds);
    return true;
  }
  return false;
}

vmr::Status finish_ai_options(ai::EngineSettings& settings, const std::optional<std::string>& api_key) {
  ai::ProviderSettings& provider = settings.provider;
  if (!provider.models.empty() && provider.base_url.empty())
    return vmr::Error{"--ai-model needs --ai-base-url"};
  if (!provider.base_url.empty() && provider.models.empty()) {
    return vmr::Error{"--ai-base-url needs at least one --ai-model"};
  }
  // Without a server address the key from the environment is ignored, not an error.
  if (!provider.base_url.empty() && api_key) provider.api_key = *api_key;
  return vmr::Ok{};
}

std::string ai_usage() {
  return std::string(
             "  --ai-base-url URL  an OpenAI-compatible chat-completions server for the AI features\n"
             "                     (https://HOST or https://HOST/v1); its API key is read from ") +
         kAiKeyVariable +
         "\n"
         "                     Without it the built-in extractive engine serves alone\n"
         "  --ai-model NAME[:vision]\n"
         "                     a model of that server (repeatable; the first is the default);\n"
         "                     \":vision\" marks a model that reads images\n"
         "  --ai-timeout SECONDS\n"
         "                     how long the AI server may send nothing before a run fails (default 90)\n";
}

}  // namespace vmr::service::app
