/*
 * Runs one translation job from PDF to saved manifest, and closes it whichever way it goes. work()
 * reads the layout through a probe process, fills in a translation per block, checks and saves
 * them, then clears earlier images and charges the tokens. ended() must come after it: unless
 * `finished` is set, it settles the hold, writes the job's end status and removes the images. The
 * two share `failure`, which the failing step sets before returning, and `tokens_used`.
 */
#include "translation/job_run.h"

#include <iostream>
#include <system_error>

#include "ai/provider.h"
#include "translation/block_translation.h"
#include "translation/coverage.h"
#include "translation/job_store.h"

namespace vmr::service::translation {
namespace {

// A 300-page paper's layout with its texts is a few megabytes of JSON.
constexpr std::size_t kMaxLayoutAnswerBytes = 128 * 1024 * 1024;
// The manifest's format: readers older than these numbers ask for a new translation.
constexpr int kManifestVersion = 2;
constexpr int kLayoutVersion = 10;
// At most this much of the paper's text decides its language.
constexpr std::size_t kLanguageSampleBytes = 64 * 1024;

// Only blocks marked for translation count, so text that is kept as it is cannot sway the choice
// of language. The block that crosses the limit is still added whole, so the sample may run past
// it.
Target paper_target(const Layout& layout) {
  std::string sample;
  for (const LayoutBlock& block : layout.blocks) {
    if (!block.translate) continue;
    sample += block.text;
    if (sample.size() > kLanguageSampleBytes) break;
  }
  return target_for_source(sample);
}

}  // namespace

// A failed write is only logged: progress is for display, and the job goes on without it.
void TranslationRun::progress(const char* stage, std::int64_t current, std::int64_t total) const {
  if (vmr::Status saved = set_progress(database, job_id, stage, current, total, clock.unix_seconds());
      !saved) {
    std::cerr << "recording translation job " << job_id << ": " << saved.error().message << "\n";
  }
}

std::optional<Layout> TranslationRun::analyze() {
  // The steady clock keeps the time limit right even if the system's wall clock is changed during
  // the analysis.
  const auto deadline = std::chrono::steady_clock::now() + budget.time;
  vmr::Result<std::string> answer = library::run_probe_process(
      budget, pdf, deadline, std::vector<std::string>{"--layout", image_dir.string()}, kMaxLayoutAnswerBytes);
  // A probe that gives no answer is reported as over its limits, whatever the cause; the real
  // message goes only to the log.
  if (!answer) {
    std::cerr << "layout of paper " << paper_id << ": " << answer.error().message << "\n";
    failure = kLayoutTooLarge;
    return std::nullopt;
  }
  // Parsing without exceptions turns broken JSON into a discarded value. That is not an object, so
  // the state becomes empty and the PDF counts as corrupt.
  nlohmann::json value = nlohmann::json::parse(answer.value(), nullptr, false);
  const std::string state = value.is_object() ? value.value("state", "") : "";
  if (state == "locked") failure = kLockedPdf;
  if (state != "read") {
    // The test for an empty `failure` keeps the reason set just above: "locked" stays kLockedPdf,
    // while "unreadable" or an empty state becomes kCorruptPdf.
    if (failure.empty()) failure = kCorruptPdf;
    return std::nullopt;
  }
  std::optional<Layout> layout = layout_from_json(value["layout"]);
  if (!layout) {
    failure = kCorruptPdf;
    return std::nullopt;
  }
  const bool any_text = std::any_of(layout->blocks.begin(), layout->blocks.end(),
                                    [](const LayoutBlock& block) { return block.translate; });
  // Stops here when nothing is marked for translation, as the later steps would otherwise end in a
  // ready document with no translated block.
  if (!any_text) {
    failure = kNoTextPdf;
    return std::nullopt;
  }
  return layout;
}

// Goes through the blocks in order: look up stored translations, ask the model for the rest, check
// all of them, drop missing images, save the manifest. Returns true only once the job row is saved
// as ready. False means either a stop, with `failure` left alone, or an error described in
// `failure`.
bool TranslationRun::translate(Layout& layout, const tasks::CancelToken& cancel) {
  const Target target = paper_target(layout);
  const std::string code(target_code(target));
  // Runs parallel to layout.blocks by index; an entry left empty means the block has no
  // translation, and manifest_json relies on that.
  std::vector<std::string> translations(layout.blocks.size());
  std::vector<std::size_t> to_translate;
  std::int64_t reused = 0;
  for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
    const LayoutBlock& block = layout.blocks[i];
    if (!block.translate || block.text.empty()) continue;
    vmr::Result<std::optional<std::string>> verified =
        find_verified(database, user_id, paper_id, code, source_hash(block.text));
    // A failed lookup is treated like a missing one: the block is simply translated again.
    if (verified && verified.value()) {
      translations[i] = *verified.value();
      ++reused;
    } else {
      to_translate.push_back(i);
    }
  }
  (void)set_job_details(database, job_id, code, reused, clock.unix_seconds());
  // Reused blocks count as done from the start. With 10 blocks and 4 reused, the first report is 4
  // of 10 and the last one in this loop 9 of 10.
  const auto total = static_cast<std::int64_t>(to_translate.size() + static_cast<std::size_t>(reused));
  for (std::size_t n = 0; n < to_translate.size(); ++n) {
    progress("translating", reused + static_cast<std::int64_t>(n), total);
    // Checked before each block, so a stop request costs no further model call.
    if (cancel.cancelled()) return false;
    const std::size_t i = to_translate[n];
    vmr::Result<BlockAnswer> answer =
        translate_block(chat, model, layout.blocks[i].text, target, cancel, tokens_used);
    if (!answer) {
      failure = answer.error().message;
      return false;
    }
    translations[i] = answer.value().text;
    // Saved at once rather than at the end, so a job that fails or is stopped later leaves its
    // finished blocks to the next one. If the save fails, only that reuse is lost, and this job
    // continues.
    if (vmr::Status saved =
            save_verified(database, user_id, paper_id, code, source_hash(layout.blocks[i].text),
                          translations[i], clock.unix_seconds());
        !saved) {
      std::cerr << "keeping a verified translation: " << saved.error().message << "\n";
    }
  }
  progress("checking", 0, total);
  std::int64_t checked = 0;
  for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
    const LayoutBlock& block = layout.blocks[i];
    // Must stay the same condition as in the lookup loop: it keeps `checked` in step with `total`
    // and skips blocks that were never given a translation.
    if (!block.translate || block.text.empty()) continue;
    // Reused translations are checked here along with the new ones, and a single problem fails the
    // whole job.
    if (coverage_problem(block.text, translations[i], target)) {
      failure = kIncompleteTranslation;
      return false;
    }
    ++checked;
  }
  progress("checking", checked, total);

  std::int64_t assets = 0, present = 0;
  for (const LayoutBlock& block : layout.blocks) assets += block.asset.empty() ? 0 : 1;
  progress("layout", 0, assets);
  for (LayoutBlock& block : layout.blocks) {
    if (block.asset.empty()) continue;
    std::error_code error;
    // The error_code overload returns false instead of throwing when the image cannot be examined.
    // The name is then cleared before the manifest is built, so the block no longer refers to that
    // image.
    if (!std::filesystem::is_regular_file(image_dir / block.asset, error)) block.asset.clear();
    progress("layout", ++present, assets);
  }
  // The last point where a stop takes effect. After it, even a job already marked 'cancelling' is
  // saved as ready, since finish_job accepts that status.
  if (cancel.cancelled()) return false;

  progress("saving", 0, 1);
  const std::string manifest = manifest_json(layout, translations).dump();
  if (vmr::Status saved = finish_job(database, job_id, "ready", "", manifest, clock.unix_seconds()); !saved) {
    std::cerr << "saving translation job " << job_id << ": " << saved.error().message << "\n";
    failure = kTranslationFailed;
    return false;
  }
  // Comes after the manifest is saved: the other way round, a failed save would lose the stored
  // blocks as well. An error here is only logged, because the document is already complete.
  if (vmr::Status spent = forget_verified(database, user_id, paper_id); !spent) {
    std::cerr << "translation job " << job_id << ": " << spent.error().message << "\n";
  }
  return true;
}

// Each early return leaves `finished` false, which hands settling, status and clean-up to ended().
void TranslationRun::work(const tasks::CancelToken& cancel) {
  progress("extracting", 0, 1);
  std::optional<Layout> layout = analyze();
  if (!layout || cancel.cancelled()) return;
  progress("extracting", 1, 1);
  if (!translate(*layout, cancel)) return;
  // The new document replaces the earlier ones: their images go.
  if (vmr::Result<std::vector<std::int64_t>> earlier = earlier_jobs(database, user_id, paper_id, job_id);
      earlier) {
    // Image directories are siblings named by job id. The ids returned are all lower than this
    // job's, so its own directory is not touched; the earlier rows stay.
    for (std::int64_t id : earlier.value()) {
      std::error_code ignored;
      std::filesystem::remove_all(image_dir.parent_path() / std::to_string(id), ignored);
    }
  }
  if (vmr::Status charged = allowance.settle(hold_id, tokens_used); !charged) {
    std::cerr << "charging translation job " << job_id << ": " << charged.error().message << "\n";
  }
  // Set last, since ended() does nothing once it is true.
  finished = true;
}

void TranslationRun::ended(const tasks::TaskEnd& end) {
  if (finished) return;
  // An abandoned run is recorded as cancelled, without an error text.
  const bool cancelled = end.ending == tasks::Ending::cancelled || end.ending == tasks::Ending::abandoned;
  if (end.ending == tasks::Ending::failed) {
    std::cerr << "translation job " << job_id << " failed: " << end.error << "\n";
  }
  // What the job used is charged; the rest of its hold goes back.
  if (vmr::Status settled = allowance.settle(hold_id, tokens_used); !settled) {
    std::cerr << "settling translation job " << job_id << ": " << settled.error().message << "\n";
  }
  // The user sees the specific reason if a step set one. An exception that left `failure` empty,
  // or the model client's stop message in a run that was not cancelled, gives the general text
  // instead.
  const std::string error =
      cancelled ? "" : (failure.empty() || failure == ai::kRunStopped ? kTranslationFailed : failure);
  if (vmr::Status saved = finish_job(database, job_id, cancelled ? "cancelled" : "failed", error,
                                     std::nullopt, clock.unix_seconds());
      !saved) {
    std::cerr << "ending translation job " << job_id << ": " << saved.error().message << "\n";
  }
  // A job that did not finish keeps no images; its verified blocks stay for the next one.
  std::error_code ignored;
  std::filesystem::remove_all(image_dir, ignored);
}

// Blocks keep their layout order, and one without a translation shows its source text, so the
// document has no gaps.
nlohmann::json manifest_json(const Layout& layout, const std::vector<std::string>& translations) {
  nlohmann::json blocks = nlohmann::json::array();
  std::int64_t translated = 0;
  for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
    const LayoutBlock& block = layout.blocks[i];
    // The bounds check allows a `translations` shorter than the block list; the blocks beyond it
    // count as untranslated.
    const bool has_translation = i < translations.size() && !translations[i].empty();
    translated += has_translation ? 1 : 0;
    nlohmann::json out{{"id", block.id},
                       {"type", block.type},
                       {"role", block.role},
                       {"text", has_translation ? translations[i] : block.text},
                       {"source_text", block.text},
                       {"source_page", block.page}};
    put_block_details(out, block);
    blocks.push_back(std::move(out));
  }
  // `blocks` counts the whole layout and `translated_blocks` only those with a translation: 40
  // blocks with 30 translated give 40 and 30.
  nlohmann::json stats{
      {"pages", layout.pages},
      {"blocks", layout.blocks.size()},
      {"translated_blocks", translated},
      {"preserved_from_page",
       layout.preserved_from_page ? nlohmann::json(*layout.preserved_from_page) : nlohmann::json(nullptr)}};
  return nlohmann::json{{"version", kManifestVersion},
                        {"layout_version", kLayoutVersion},
                        {"author_policy_needs_regeneration", false},
                        {"reference_policy_needs_regeneration", false},
                        {"warnings", layout.warnings},
                        {"stats", std::move(stats)},
                        {"blocks", std::move(blocks)}};
}

}  // namespace vmr::service::translation
