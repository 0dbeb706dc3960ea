#include "library/library.h"

namespace vmr::service::library {

vmr::Result<std::unique_ptr<Library>> Library::open(db::Database& database, const common::Clock& clock,
                                                    const std::filesystem::path& data_dir) {
  vmr::Result<TitleTranslator> translator = TitleTranslator::built_in();
  if (!translator) return vmr::Error{"the built-in glossary: " + translator.error().message};
  auto library = std::make_unique<Library>(database, clock, data_dir, std::move(translator).value());
  library->files_.remove_leftovers();
  return library;
}

Library::Library(db::Database& database, const common::Clock& clock, const std::filesystem::path& data_dir,
                 TitleTranslator translator)
    : files_(data_dir / kLibraryFolderName),
      translator_(std::move(translator)),
      groups_(database, clock, files_),
      papers_(database, clock, files_, translator_) {}

}  // namespace vmr::service::library
