// The library part of the service: groups, papers, their stored files and the title translator,
// assembled once at start-up and shared by the API modules.
#pragma once

#include <filesystem>
#include <memory>

#include "common/clock.h"
#include "core/result.h"
#include "db/database.h"
#include "library/groups.h"
#include "library/paper_files.h"
#include "library/papers.h"
#include "library/pdf_probe.h"
#include "library/title_translator.h"

namespace vmr::service::library {

// The folder under the data directory that holds the stored PDFs.
inline constexpr const char* kLibraryFolderName = "library";

class Library {
 public:
  // Loads the built-in glossary and puts right the files an earlier run left half done in
  // `data_dir`/library (PaperFiles::reconcile). Uploaded PDFs are read within `pdf_budget`. `database` and
  // `clock` must outlive the library.
  static vmr::Result<std::unique_ptr<Library>> open(db::Database& database, const common::Clock& clock,
                                                    const std::filesystem::path& data_dir,
                                                    PdfBudget pdf_budget);

  Library(db::Database& database, const common::Clock& clock, const std::filesystem::path& data_dir,
          TitleTranslator translator, PdfBudget pdf_budget);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  Groups& groups() { return groups_; }
  Papers& papers() { return papers_; }
  const PaperFiles& files() const { return files_; }
  const PdfProbe& pdf_probe() const { return pdf_probe_; }
  const TitleTranslator& translator() const { return translator_; }
  // For every way papers are deleted (one paper, a group with its papers). Set once at start-up.
  void set_paper_removal_hook(const PaperRemovalHook& hook) {
    papers_.set_removal_hook(hook);
    groups_.set_removal_hook(hook);
  }

 private:
  PaperFiles files_;
  PdfProbe pdf_probe_;
  TitleTranslator translator_;
  Groups groups_;
  Papers papers_;
};

}  // namespace vmr::service::library
