/*
 * Turns one passage into a JSON answer holding its mode and translation, or into an HTTP problem.
 * Both modes share the checks on mode and length and the choice of target language. Machine mode
 * then tries the glossary and falls back to the model without recording a task, while AI mode
 * records a task, reserves allowance, translates, settles the hold and ends the task, in that
 * order.
 */
#include "translation/snippets.h"

#include <iostream>

#include "ai/task_records.h"
#include "common/trim.h"
#include "library/text.h"
#include "translation/block_translation.h"
#include "translation/jobs.h"
#include "translation/word_glosses.h"

namespace vmr::service::translation {
namespace {

constexpr const char* kEmptySnippet = "请选择要翻译的文字";
constexpr const char* kSnippetTooLong = "所选文字过长，请缩短到 5000 字以内";
constexpr const char* kMachineTooLong = "机器翻译只适用于词语和短句，请改用 AI 翻译";
constexpr const char* kAiNeedsModel = "AI 翻译需要先配置翻译模型";
constexpr const char* kMachineUnavailable = "没有找到可用的机器翻译，请改用 AI 翻译";
constexpr const char* kSnippetFailed = "翻译失败";
constexpr const char* kSnippetKind = "translate-text";

}  // namespace

http::Outcome<nlohmann::json> translate_snippet(ai::AiEngine& engine, const accounts::User& user,
                                                const std::string& text, const std::string& mode) {
  if (mode != "ai" && mode != "machine") return http::bad_request(kBadMode);
  const std::string source(common::trim(text));
  if (source.empty()) return http::bad_request(kEmptySnippet);
  // Length counts code points, not bytes, so 300 Chinese characters of three bytes each still fit
  // the machine limit.
  const std::size_t length = library::code_points(source);
  if (length > kMaxSnippetCharacters) return http::bad_request(kSnippetTooLong);
  if (mode == "machine" && length > kMaxMachineCharacters) return http::bad_request(kMachineTooLong);
  const ai::ChatCompletions* chat = engine.chat_client();
  const std::string model = engine.provider_model(user);
  // Guards the dereferences of chat below: both paths return before translate_block when this is
  // false.
  const bool has_model = chat != nullptr && !model.empty();
  const Target target = target_for_source(source);
  std::int64_t tokens = 0;
  const tasks::CancelToken never;
  if (mode == "machine") {
    // The glossary first; the model for what it does not know whole. Words and short phrases cost
    // next to nothing: they are not metered.
    std::optional<Gloss> gloss = gloss_phrase(source, target);
    // A partial gloss is good enough only without a model; with one, the whole phrase goes to the
    // model and the gloss is dropped.
    if (gloss && (gloss->complete || !has_model))
      return nlohmann::json{{"mode", mode}, {"text", gloss->text}};
    if (!has_model) return http::Problem{422, kMachineUnavailable, {}, false};
    vmr::Result<BlockAnswer> answer = translate_block(*chat, model, source, target, never, tokens);
    if (!answer) return http::Problem{502, kSnippetFailed, {}, false};
    return nlohmann::json{{"mode", mode}, {"text", answer.value().text}};
  }
  if (!has_model) return http::Problem{409, kAiNeedsModel, {}, false};
  const common::Clock& clock = engine.clock();
  // The task comes first because its id becomes part of the key of the hold.
  vmr::Result<std::int64_t> task =
      ai::create_task(engine.database(), user.id, kSnippetKind, std::nullopt, model, clock.unix_seconds());
  if (!task) return http::internal_error(task.error(), "recording an AI task");
  // Goes by bytes: a 200-byte passage reserves 200 * 3 + 1000 = 1600.
  const std::int64_t estimate = static_cast<std::int64_t>(source.size()) * 3 + 1000;
  http::Outcome<membership::Hold> hold =
      engine.allowance().reserve(user, "ai-task-" + std::to_string(task.value()), estimate);
  // There is no hold to settle here, but the task already exists and has to be ended.
  if (!hold) {
    (void)ai::end_task(engine.database(), task.value(), ai::TaskState::failed, 0, hold.problem().detail,
                       clock.unix_seconds());
    return std::move(hold).problem();
  }
  // The answer is tested for failure only after settling and ending the task, so a failed
  // translation passes through both steps too.
  vmr::Result<BlockAnswer> answer = translate_block(*chat, model, source, target, never, tokens);
  (void)engine.allowance().settle(hold.value().id, tokens);
  (void)ai::end_task(engine.database(), task.value(),
                     answer ? ai::TaskState::completed : ai::TaskState::failed, tokens,
                     answer ? "" : answer.error().message, clock.unix_seconds());
  if (!answer) return http::Problem{502, kSnippetFailed, {}, false};
  return nlohmann::json{{"mode", mode}, {"text", answer.value().text}};
}

}  // namespace vmr::service::translation
