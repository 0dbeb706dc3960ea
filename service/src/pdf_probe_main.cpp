// vellumora-pdf-probe: reads one PDF from outside for the service, in a process of its own, so that a
// file built to make the parser spin or swell costs only this process.
//
//   vellumora-pdf-probe --cpu-seconds N --memory-bytes M [--pages | --layout DIR] FILE
//
// Before opening FILE it limits itself to N seconds of processor time and M bytes of address space
// (and no core file, no file writes). It prints one JSON line and exits 0: the metadata
// (pdf_metadata_json.h), or {"error": "..."} when FILE cannot be read as a PDF; with --pages, the text of
// every page instead: {"state": "read" | "locked" | "unreadable", "pages": ["...", ...]}; with --layout,
// the translation layout of the document (translation/layout.h) as {"state": ..., "layout": {...}},
// its figure images written into DIR, the only mode allowed to write files (up to M bytes). Exit 2 for bad
// arguments, 3 when it ran out of memory; a process over its processor time is killed by SIGXCPU.
#include <sys/resource.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "ai/page_text.h"
#include "library/pdf_metadata.h"
#include "library/pdf_metadata_json.h"
#include "translation/document.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitOutOfMemory = 3;

bool parse_count(std::string_view text, rlim_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit value{soft, hard};
  return ::setrlimit(resource, &value) == 0;
}

nlohmann::json page_texts_json(const vmr::service::ai::PageTexts& texts) {
  using State = vmr::service::ai::PageTexts::State;
  const char* state = texts.state == State::read     ? "read"
                      : texts.state == State::locked ? "locked"
                                                     : "unreadable";
  return {{"state", state}, {"pages", texts.pages}};
}

nlohmann::json layout_json(const char* file, const char* image_dir) {
  using State = vmr::service::translation::DocumentLayout::State;
  vmr::service::translation::DocumentLayout read =
      vmr::service::translation::analyze_document(file, image_dir);
  const char* state = read.state == State::read     ? "read"
                      : read.state == State::locked ? "locked"
                                                    : "unreadable";
  nlohmann::json answer{{"state", state}};
  if (read.state == State::read) answer["layout"] = vmr::service::translation::layout_to_json(read.layout);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  rlim_t cpu_seconds = 0;
  rlim_t memory_bytes = 0;
  const bool pages = argc == 7 && std::string_view(argv[5]) == "--pages";
  const bool layout = argc == 8 && std::string_view(argv[5]) == "--layout";
  if ((argc != 6 && !pages && !layout) || std::string_view(argv[1]) != "--cpu-seconds" ||
      !parse_count(argv[2], cpu_seconds) || std::string_view(argv[3]) != "--memory-bytes" ||
      !parse_count(argv[4], memory_bytes)) {
    std::fputs("usage: vellumora-pdf-probe --cpu-seconds N --memory-bytes M [--pages | --layout DIR] FILE\n",
               stderr);
    return kExitUsage;
  }
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer reserves terabytes of address space for its shadow memory: no address-space limit
  // can hold under it, so sanitizer builds go without one.
  memory_bytes = RLIM_INFINITY;
#endif
  // The hard processor limit one second above the soft one: SIGXCPU first, SIGKILL if it is ignored.
  if (!limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 1) || !limit(RLIMIT_AS, memory_bytes, memory_bytes) ||
      !limit(RLIMIT_CORE, 0, 0) ||
      !limit(RLIMIT_FSIZE, layout ? memory_bytes : 0, layout ? memory_bytes : 0)) {
    std::perror("vellumora-pdf-probe: setrlimit");
    return kExitUsage;
  }
  // A write that the file-size limit stops fails with EFBIG instead of ending the probe.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    nlohmann::json answer;
    if (layout) {
      answer = layout_json(argv[7], argv[6]);
    } else if (pages) {
      answer = page_texts_json(vmr::service::ai::extract_page_texts(argv[6]));
    } else {
      vmr::Result<vmr::service::library::PdfMetadata> metadata =
          vmr::service::library::read_pdf_metadata(argv[5]);
      answer = metadata ? vmr::service::library::metadata_to_json(metadata.value())
                        : nlohmann::json{{"error", metadata.error().message}};
    }
    std::string line = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return kExitOutOfMemory;
  }
}
