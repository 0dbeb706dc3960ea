// Installs the Word add-in manifest into Word's side-load folder under the user's home directory.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace vmr::word_addin {

// The manifest compiled into the executable (the same bytes the interface serves as
// "/vellumora-word-addin.xml").
std::string_view compiled_manifest();

// The manifest's file name in the side-load folder: "<add-in id>.vellumora-word-addin.xml".
std::string manifest_file_name();

// Gives "current" when the same manifest is already installed (nothing written), "installed" after
// writing and verifying it. `manifest` is normally `compiled_manifest()`; tests pass others.
Result<std::string> install_word_addin(const Platform& platform, std::string_view manifest);

}  // namespace vmr::word_addin
