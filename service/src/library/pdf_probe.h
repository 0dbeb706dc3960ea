// Reads uploaded PDFs (page count, metadata, first-page text) in separate probe processes
// (vellumora-pdf-probe, built beside the service), never in the service itself: a PDF from outside
// may be made to spin or swell the parser, and then only its own probe pays.
//
// At most `workers` probes run at once. Each one has a wall-clock deadline (it is killed when it
// passes), a processor-time limit and an address-space limit. A file whose probe does not answer in
// time, runs out of its limits or fails in any other way is "over budget": it is kept, with its
// metadata left empty, rather than holding anyone up. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "library/pdf_metadata.h"

namespace vmr::service::library {

// The file name of the probe executable, found next to the service's own.
inline constexpr const char* kPdfProbeName = "vellumora-pdf-probe";

struct PdfBudget {
  std::filesystem::path probe;  // the probe executable
  // From the request for a worker to the probe's answer; the processor limit is this rounded up to
  // whole seconds.
  std::chrono::milliseconds time{5000};
  std::uint64_t memory_bytes = 512ull * 1024 * 1024;
  std::size_t workers = 2;
};

struct PdfReading {
  enum class Kind {
    read,         // `metadata` holds what the file says about itself
    unreadable,   // not a PDF the reader can open (or one without pages)
    over_budget,  // no answer within the budget: the metadata stays empty
  };
  Kind kind = Kind::over_budget;
  PdfMetadata metadata;
};

// Runs one probe on `path` with the limits of `budget` (its `time` as the processor limit) until
// `deadline`, and gives what it printed; with `pages`, in its page-text mode. An error when it does not
// answer in time, prints more than `max_answer_bytes` or fails.
vmr::Result<std::string> run_probe_process(const PdfBudget& budget, const std::filesystem::path& path,
                                           std::chrono::steady_clock::time_point deadline, bool pages,
                                           std::size_t max_answer_bytes);
// As above, with the probe's mode given as its arguments before FILE (such as {"--layout", DIR}).
vmr::Result<std::string> run_probe_process(const PdfBudget& budget, const std::filesystem::path& path,
                                           std::chrono::steady_clock::time_point deadline,
                                           const std::vector<std::string>& mode_arguments,
                                           std::size_t max_answer_bytes);

class PdfProbe {
 public:
  explicit PdfProbe(PdfBudget budget);
  PdfProbe(const PdfProbe&) = delete;
  PdfProbe& operator=(const PdfProbe&) = delete;

  // Reads the PDF at `path`, waiting for a free worker first (within the same deadline). Every
  // over-budget reading is logged on stderr with its reason.
  PdfReading read(const std::filesystem::path& path) const;

  const PdfBudget& budget() const { return budget_; }

 private:
  bool take_worker(std::chrono::steady_clock::time_point deadline) const;
  void give_back_worker() const;

  PdfBudget budget_;
  mutable std::mutex mutex_;
  mutable std::condition_variable freed_;
  mutable std::size_t busy_ = 0;
};

}  // namespace vmr::service::library
