// The local PDF store: one user-chosen folder in which paper PDFs live under "<id>_<safe name>.pdf".
//
// The chosen folder is remembered in "pdf-folder.txt" in the application configuration directory.
// Every operation except `choose_pdf_folder` starts by loading that setting, which also grants the
// folder (recursively) to the file-system scope again. The store never reads or writes PDF contents;
// the page does that through the file-system facility.
//
// "No folder" and "not found" are nullopt, never errors. Errors carry the system's own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"
#include "scope/fs_scope.h"

namespace vmr::pdf_store {

using MaybePath = std::optional<std::string>;

// Path of the setting file; nothing is created.
Result<std::filesystem::path> pdf_folder_config_path(const Platform& platform);

// The saved folder, granted to `scope`; nullopt when none is saved or it is no longer a directory.
Result<std::optional<std::filesystem::path>> load_pdf_folder(const Platform& platform, FsScope& scope);

// A file name safe on common file systems, ending in ".pdf", at most 180 Unicode scalar values.
std::string safe_pdf_name(std::string_view name);

Result<MaybePath> get_pdf_folder(const Platform& platform, FsScope& scope);
Result<MaybePath> choose_pdf_folder(Platform& platform, FsScope& scope);
Result<MaybePath> prepare_local_pdf_path(const Platform& platform, FsScope& scope, std::int64_t paper_id,
                                         std::string_view filename);
Result<MaybePath> find_local_pdf(const Platform& platform, FsScope& scope, std::int64_t paper_id,
                                 std::string_view filename);
Status delete_local_pdf(const Platform& platform, FsScope& scope, std::int64_t paper_id);

}  // namespace vmr::pdf_store
