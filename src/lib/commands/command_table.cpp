/*
 * Finds a command by name, decodes its arguments against the rules in its entry and runs it, with
 * the answer going to one callback. Most commands simply return a result, and `at_once` adapts
 * them to the callback form; `open_external_url` takes the callback itself because its answer
 * comes later. A new command needs a function, a rule list and a table entry, and the names it
 * reads must match those rules.
 */
#include "commands/command_table.h"

#include <array>
#include <optional>
#include <string>

#include "commands/pdf_store/pdf_store.h"
#include "commands/word_addin/word_addin.h"

namespace vmr {
namespace {

using nlohmann::json;

// No path is a successful answer, sent as null, so the page can tell it from a failure.
json path_or_null(const std::optional<std::string>& path) { return path ? json(*path) : json(nullptr); }

Result<json> to_json(Result<pdf_store::MaybePath> result) {
  if (!result) return result.error();
  return path_or_null(result.value());
}

// Success carries no value here, so the page receives null.
Result<json> to_json(Status status) {
  if (!status) return status.error();
  return json(nullptr);
}

Result<json> get_pdf_folder(CommandContext& c, const CommandArgs&) {
  return to_json(pdf_store::get_pdf_folder(c.platform, c.scope));
}

Result<json> choose_pdf_folder(CommandContext& c, const CommandArgs&) {
  return to_json(pdf_store::choose_pdf_folder(c.platform, c.scope));
}

Result<json> prepare_local_pdf_path(CommandContext& c, const CommandArgs& a) {
  // Both names are declared in `kPaperFile`, which this command's table entry uses; the accessors
  // depend on that.
  return to_json(
      pdf_store::prepare_local_pdf_path(c.platform, c.scope, a.int64("paperId"), a.text("filename")));
}

Result<json> find_local_pdf(CommandContext& c, const CommandArgs& a) {
  return to_json(pdf_store::find_local_pdf(c.platform, c.scope, a.int64("paperId"), a.text("filename")));
}

Result<json> delete_local_pdf(CommandContext& c, const CommandArgs& a) {
  return to_json(pdf_store::delete_local_pdf(c.platform, c.scope, a.int64("paperId")));
}

// Answers once the opener tool has ended, without holding the main loop meanwhile.
void open_external_url(CommandContext& c, const CommandArgs& a, CommandDone done) {
  // The callback moves into the lambda so that it outlives this function. Nothing else is
  // captured: the decoded arguments are local to `run_command` and are gone once it returns.
  external_links::open_external_url(c.platform, a.text("url"),
                                    [done = std::move(done)](Status status) { done(to_json(status)); });
}

Result<json> open_browser_store(CommandContext& c, const CommandArgs& a) {
  return to_json(external_links::open_browser_store(c.platform, c.stores, a.text("browser"), a.text("url")));
}

Result<json> install_word_addin(CommandContext& c, const CommandArgs&) {
  auto result = word_addin::install_word_addin(c.platform, word_addin::compiled_manifest());
  if (!result) return result.error();
  return json(result.value());
}

// A command that answers before it returns.
template <Result<json> (*Run)(CommandContext&, const CommandArgs&)>
void at_once(CommandContext& c, const CommandArgs& a, CommandDone done) {
  // The command is a template argument rather than a captured value, so each instance is a plain
  // function whose address fits `CommandFn`.
  done(Run(c, a));
}

// A table entry keeps only a span over its rules, so these arrays must live as long as the table;
// at namespace scope they do.
constexpr std::array<ArgRule, 0> kNoArgs{};
constexpr std::array kPaperFile{ArgRule{"paperId", ArgType::kInt64}, ArgRule{"filename", ArgType::kString}};
constexpr std::array kPaper{ArgRule{"paperId", ArgType::kInt64}};
constexpr std::array kUrl{ArgRule{"url", ArgType::kString}};
constexpr std::array kBrowserUrl{ArgRule{"browser", ArgType::kString}, ArgRule{"url", ArgType::kString}};

// The search runs from the top and stops at the first match, so a second entry with the same name
// would never run.
const std::array kCommands{
    CommandEntry{"get_pdf_folder", kNoArgs, at_once<get_pdf_folder>},
    CommandEntry{"choose_pdf_folder", kNoArgs, at_once<choose_pdf_folder>},
    CommandEntry{"prepare_local_pdf_path", kPaperFile, at_once<prepare_local_pdf_path>},
    CommandEntry{"find_local_pdf", kPaperFile, at_once<find_local_pdf>},
    CommandEntry{"delete_local_pdf", kPaper, at_once<delete_local_pdf>},
    CommandEntry{"open_external_url", kUrl, open_external_url},
    CommandEntry{"open_browser_store", kBrowserUrl, at_once<open_browser_store>},
    CommandEntry{"install_word_addin", kNoArgs, at_once<install_word_addin>},
};

}  // namespace

std::span<const CommandEntry> host_commands() { return kCommands; }

void run_command(CommandContext& context, std::string_view name, const json& args, CommandDone done) {
  for (const CommandEntry& command : kCommands) {
    if (command.name != name) continue;
    auto decoded = decode_args(name, command.args, args);
    // Bad arguments end the call here, before the command has had any effect.
    if (!decoded) return done(decoded.error());
    return command.run(context, decoded.value(), std::move(done));
  }
  // Reached only when no name matched, since a match returns from inside the loop; that keeps
  // `done` to one call.
  done(Error{"command " + std::string(name) + " not found"});
}

}  // namespace vmr
