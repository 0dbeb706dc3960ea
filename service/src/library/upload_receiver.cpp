/*
 * Takes one upload's body as a stream of parts and ends with either the whole list of papers or
 * the first refusal. start_part opens a file, receive checks and writes its bytes, and the next
 * start_part or finish closes it through end_part, which runs the remaining checks. Once refuse
 * has set problem_, later calls do nothing but let the caller go on reading.
 */
#include "library/upload_receiver.h"

#include "library/names.h"

namespace vmr::service::library {
namespace {

constexpr std::string_view kFilesField = "files";
constexpr std::string_view kPdfSignature = "%PDF-";

std::string in_quotes(const std::string& name) { return "「" + name + "」"; }

}  // namespace

UploadReceiver::UploadReceiver(const PaperFiles& files, const PdfProbe& probe, std::int64_t user_id,
                               std::uint64_t max_file_bytes)
    : files_(files), probe_(probe), user_id_(user_id), max_file_bytes_(max_file_bytes) {}

void UploadReceiver::refuse(http::Problem problem) {
  if (!problem_) problem_ = std::move(problem);
  current_.reset();
  received_.clear();  // removes every file received so far
}

bool UploadReceiver::start_part(std::string_view field, std::string_view filename) {
  if (!end_part()) return false;
  if (problem_ || field != kFilesField) return true;
  if (++file_count_ > kMaxFilesPerUpload) {
    refuse(http::bad_request("一次最多上传 " + std::to_string(kMaxFilesPerUpload) + " 个文件"));
    return true;
  }
  std::optional<std::string> name = clean_upload_name(filename);
  if (!name) {
    refuse(http::bad_request("上传的文件缺少文件名"));
    return true;
  }
  vmr::Result<IncomingFile> file = files_.receive(user_id_);
  if (!file) {
    refuse(http::internal_error(file.error(), "receiving an upload"));
    return false;
  }
  current_ = Current{std::move(*name), std::move(file).value(), {}};
  return true;
}

bool UploadReceiver::receive(std::string_view bytes) {
  if (problem_ || !current_) return true;
  Current& part = *current_;
  // The signature may arrive in pieces: after "%P" the next call takes up to 5 - 2 = 3 bytes.
  // Testing for a prefix refuses the file at the first wrong byte.
  if (part.head.size() < kPdfSignature.size()) {
    part.head.append(bytes.substr(0, kPdfSignature.size() - part.head.size()));
    if (!kPdfSignature.starts_with(part.head)) {
      refuse(http::bad_request(in_quotes(part.name) + "不是 PDF 文件"));
      return true;
    }
  }
  // Checked before the write, so bytes over the limit are not written; a file of exactly
  // max_file_bytes_ is accepted.
  if (part.file->size() + bytes.size() > max_file_bytes_) {
    refuse(http::Problem{413, in_quotes(part.name) + "超过单个文件 100MB 的上限", {}, false});
    return true;
  }
  if (vmr::Status written = part.file->write(bytes); !written) {
    refuse(http::internal_error(written.error(), "receiving an upload"));
    return false;
  }
  return true;
}

bool UploadReceiver::end_part() {
  if (problem_ || !current_) return true;
  // Moved out first, so calling end_part again has no effect.
  Current part = std::move(*current_);
  current_.reset();
  if (part.file->size() == 0) {
    refuse(http::bad_request(in_quotes(part.name) + "是空文件"));
    return true;
  }
  // Catches a file that ended inside the signature, such as "%PD", which the prefix test in
  // receive lets through.
  if (part.head != kPdfSignature) {
    refuse(http::bad_request(in_quotes(part.name) + "不是 PDF 文件"));
    return true;
  }
  if (vmr::Status saved = part.file->finish(); !saved) {
    refuse(http::internal_error(saved.error(), "receiving an upload"));
    return false;
  }
  PdfReading reading = probe_.read(part.file->path());
  if (reading.kind == PdfReading::Kind::unreadable) {
    refuse(http::bad_request(in_quotes(part.name) + "不是有效的 PDF 文件，无法读取"));
    return true;
  }
  // Over budget, the file is kept with what its upload tells: its name and size.
  received_.push_back(
      ReceivedPaper{std::move(*part.file), std::move(part.name), std::move(reading.metadata)});
  return true;
}

http::Outcome<std::vector<ReceivedPaper>> UploadReceiver::finish() {
  // The last part has no start_part after it to close it. The result can be ignored, as end_part
  // returns false just after refuse has set problem_.
  end_part();
  if (problem_) return *problem_;
  if (received_.empty()) return http::bad_request("请选择要上传的 PDF 文件（表单字段 files）");
  return std::move(received_);
}

}  // namespace vmr::service::library
