#include "commands/command_table.h"

#include <array>
#include <optional>
#include <string>

#include "commands/pdf_store/pdf_store.h"
#include "commands/word_addin/word_addin.h"

namespace vmr {
namespace {

using nlohmann::json;

json path_or_null(const std::optional<std::string>& path) { return path ? json(*path) : json(nullptr); }

Result<json> to_json(Result<pdf_store::MaybePath> result) {
  if (!result) return result.error();
  return path_or_null(result.value());
}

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
  return to_json(
      pdf_store::prepare_local_pdf_path(c.platform, c.scope, a.int64("paperId"), a.text("filename")));
}

Result<json> find_local_pdf(CommandContext& c, const CommandArgs& a) {
  return to_json(pdf_store::find_local_pdf(c.platform, c.scope, a.int64("paperId"), a.text("filename")));
}

Result<json> delete_local_pdf(CommandContext& c, const CommandArgs& a) {
  return to_json(pdf_store::delete_local_pdf(c.platform, c.scope, a.int64("paperId")));
}

Result<json> open_external_url(CommandContext& c, const CommandArgs& a) {
  return to_json(external_links::open_external_url(c.platform, a.text("url")));
}

Result<json> open_browser_store(CommandContext& c, const CommandArgs& a) {
  return to_json(external_links::open_browser_store(c.platform, c.stores, a.text("browser"), a.text("url")));
}

Result<json> install_word_addin(CommandContext& c, const CommandArgs&) {
  auto result = word_addin::install_word_addin(c.platform, word_addin::compiled_manifest());
  if (!result) return result.error();
  return json(result.value());
}

constexpr std::array<ArgSpec, 0> kNoArgs{};
constexpr std::array kPaperFile{ArgSpec{"paperId", ArgType::kInt64}, ArgSpec{"filename", ArgType::kString}};
constexpr std::array kPaper{ArgSpec{"paperId", ArgType::kInt64}};
constexpr std::array kUrl{ArgSpec{"url", ArgType::kString}};
constexpr std::array kBrowserUrl{ArgSpec{"browser", ArgType::kString}, ArgSpec{"url", ArgType::kString}};

const std::array kCommands{
    CommandSpec{"get_pdf_folder", kNoArgs, get_pdf_folder},
    CommandSpec{"choose_pdf_folder", kNoArgs, choose_pdf_folder},
    CommandSpec{"prepare_local_pdf_path", kPaperFile, prepare_local_pdf_path},
    CommandSpec{"find_local_pdf", kPaperFile, find_local_pdf},
    CommandSpec{"delete_local_pdf", kPaper, delete_local_pdf},
    CommandSpec{"open_external_url", kUrl, open_external_url},
    CommandSpec{"open_browser_store", kBrowserUrl, open_browser_store},
    CommandSpec{"install_word_addin", kNoArgs, install_word_addin},
};

}  // namespace

std::span<const CommandSpec> host_commands() { return kCommands; }

Result<json> run_command(CommandContext& context, std::string_view name, const json& args) {
  for (const CommandSpec& command : kCommands) {
    if (command.name != name) continue;
    auto decoded = decode_args(name, command.args, args);
    if (!decoded) return decoded.error();
    return command.run(context, decoded.value());
  }
  return Error{"command " + std::string(name) + " not found"};
}

}  // namespace vmr
