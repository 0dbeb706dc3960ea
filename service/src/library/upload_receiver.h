// Receives the files of one upload as its multipart body arrives, part by part, checking each one
// while it streams to disk: a file is written once, never held in memory.
//
// Each part named "files" is one PDF. A file is refused when it has no usable name, is empty, does
// not start with "%PDF-", is larger than kMaxUploadBytes, or cannot be opened as a PDF (read by the
// PdfProbe; a file the probe cannot read within its budget is kept, without metadata); an upload
// with more than kMaxFilesPerUpload files or none at all is refused too. After the first refusal the
// rest of the body is still read (so that the answer reaches the client cleanly) but nothing more is
// written, and every file received so far is removed: an upload is stored whole or not at all.
// Parts with other names are read and ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/problem.h"
#include "library/paper_files.h"
#include "library/papers.h"
#include "library/pdf_probe.h"

namespace vmr::service::library {

// The largest file one upload may carry: 100 MiB (the refusal's text says "100MB", as the client's
// own check does).
inline constexpr std::uint64_t kMaxUploadBytes = 100ull * 1024 * 1024;
inline constexpr std::size_t kMaxFilesPerUpload = 100;

class UploadReceiver {
 public:
  // `files` and `probe` must outlive this object. `max_file_bytes` is the largest file accepted.
  UploadReceiver(const PaperFiles& files, const PdfProbe& probe, std::int64_t user_id,
                 std::uint64_t max_file_bytes = kMaxUploadBytes);

  // At the start of each part: its form-field name and file name. False when reading should stop
  // (the disk failed); a refused file still gives true, so that the body is drained.
  bool start_part(std::string_view field, std::string_view filename);
  // The next bytes of the current part. False as for start_part.
  bool receive(std::string_view bytes);

  // After the whole body was read: the received papers in order with their metadata, or the
  // first refusal (400, or 413 for a file over the limit, with a Chinese detail naming the file).
  http::Outcome<std::vector<ReceivedPaper>> finish();

  // The refusal found so far, if any.
  const std::optional<http::Problem>& problem() const { return problem_; }

 private:
  struct Current {
    std::string name;
    std::optional<IncomingFile> file;
    std::string head;  // the first bytes, to check the PDF signature
  };

  bool end_part();
  void refuse(http::Problem problem);

  const PaperFiles& files_;
  const PdfProbe& probe_;
  std::int64_t user_id_;
  std::uint64_t max_file_bytes_;
  std::optional<Current> current_;
  std::vector<ReceivedPaper> received_;
  std::size_t file_count_ = 0;
  std::optional<http::Problem> problem_;
};

}  // namespace vmr::service::library
