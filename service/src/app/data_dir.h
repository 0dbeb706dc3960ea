// The directory that holds the service's database.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace vmr::service::app {

// Makes sure `directory` exists, creating it and any missing parents with mode 0700 whatever the
// umask (the data is private to the user). An existing directory is used as it is, its mode untouched; an
// existing non-directory is an error.
vmr::Status prepare_data_dir(const std::filesystem::path& directory);

}  // namespace vmr::service::app
