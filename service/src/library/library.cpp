/*
 * Builds the library at start-up in two steps, first constructing the parts over one shared file
 * store, then squaring the stored files with the paper records before anyone gets the object.
 */
#include "library/library.h"

#include <set>
#include <string>
#include <utility>

#include "library/paper_store.h"

namespace vmr::service::library {

vmr::Result<std::unique_ptr<Library>> Library::open(db::Database& database, const common::Clock& clock,
                                                    const std::filesystem::path& data_dir,
                                                    PdfBudget pdf_budget) {
  vmr::Result<TitleTranslator> translator = TitleTranslator::built_in();
  if (!translator) return vmr::Error{"the built-in glossary: " + translator.error().message};
  auto library = std::make_unique<Library>(database, clock, data_dir, std::move(translator).value(),
                                           std::move(pdf_budget));
  vmr::Result<std::set<std::pair<std::int64_t, std::string>>> recorded =
      database.with_connection([](db::Connection& connection) { return recorded_files(connection); });
  // Stopping here matters: with an empty set instead, the reconciling below would take every
  // stored PDF for an orphan and delete it.
  if (!recorded) return vmr::Error{"listing the stored papers: " + recorded.error().message};
  library->files_.reconcile([&](std::int64_t user_id, const std::string& key) {
    return recorded.value().contains({user_id, key});
  });
  return library;
}

// Groups keeps a reference to files_, so files_ must stay declared before groups_, and the object
// must never be copied or moved.
Library::Library(db::Database& database, const common::Clock& clock, const std::filesystem::path& data_dir,
                 TitleTranslator translator, PdfBudget pdf_budget)
    : files_(data_dir / kLibraryFolderName),
      pdf_probe_(std::move(pdf_budget)),
      translator_(std::move(translator)),
      groups_(database, clock, files_),
      papers_(database, clock, files_, translator_) {}

}  // namespace vmr::service::library
