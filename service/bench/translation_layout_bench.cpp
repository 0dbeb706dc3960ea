// Benchmark, not a test: the layout analysis behind full-text translation (the PDF probe in its
// layout mode: positioned text, reading order, roles, and the figures rendered as PNG images) of a
// 30-page and a 300-page two-column paper with a figure on every page, without translation. Prints
// the time and the probe's peak memory of each and adds them to the run's table of headline figures
// (VMR_BENCH_FIGURES, else build/bench/figures.jsonl). Aim: under 1 s for 30 pages. Never fails on a time.
//
//   cmake --build build --target vmr_translation_layout_bench && build/service/vmr_translation_layout_bench
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "library/pdf_probe.h"
#include "translation/layout.h"
#include "translation_pdfs.h"

namespace {

using namespace vmr::service;
using Clock = std::chrono::steady_clock;

double children_peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void record(const std::string& figure, double value, const std::string& unit, double aim,
            const std::string& aim_text) {
  const char* path = std::getenv("VMR_BENCH_FIGURES");
  std::ofstream out(path != nullptr ? path : "build/bench/figures.jsonl", std::ios::app);
  nlohmann::json line{{"figure", figure},
                      {"side", "local service"},
                      {"value", value},
                      {"unit", unit},
                      {"reference", aim > 0 ? nlohmann::json(aim) : nlohmann::json(nullptr)},
                      {"referenceName", "aim"},
                      {"aim", aim_text}};
  out << line.dump() << "\n";
}

void bench(const std::filesystem::path& dir, const std::filesystem::path& probe, int pages, double aim_ms) {
  const std::filesystem::path file = dir / ("paper-" + std::to_string(pages) + ".pdf");
  {
    std::ofstream out(file, std::ios::binary);
    out << testing::long_paper_pdf(pages);
  }
  const std::filesystem::path images = dir / ("images-" + std::to_string(pages));
  std::filesystem::create_directories(images);
  library::PdfBudget budget{probe, std::chrono::seconds(300), 2048ull << 20, 1};
  const auto start = Clock::now();
  vmr::Result<std::string> answer = library::run_probe_process(
      budget, file, start + budget.time, std::vector<std::string>{"--layout", images.string()}, 256u << 20);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!answer) {
    std::printf("%d pages: the probe failed: %s\n", pages, answer.error().message.c_str());
    return;
  }
  nlohmann::json value = nlohmann::json::parse(answer.value(), nullptr, false);
  std::optional<translation::Layout> layout = value.is_object() && value.contains("layout")
                                                  ? translation::layout_from_json(value["layout"])
                                                  : std::nullopt;
  std::size_t assets = 0;
  if (layout) {
    for (const translation::LayoutBlock& block : layout->blocks) assets += block.asset.empty() ? 0 : 1;
  }
  const double peak = children_peak_mib();
  std::printf("layout analysis, %d pages: %.0f ms, %zu blocks, %zu images, probe peak memory %.1f MiB\n",
              pages, ms, layout ? layout->blocks.size() : 0, assets, peak);
  record("translation layout analysis, " + std::to_string(pages) + " pages", ms, "ms", aim_ms,
         aim_ms > 0 ? "under " + std::to_string(static_cast<int>(aim_ms)) + " ms" : "");
  record("translation layout peak memory, " + std::to_string(pages) + " pages", peak, "MiB", 0, "");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path probe = argc > 1 ? std::filesystem::path(argv[1]) : VMR_PDF_PROBE_BINARY;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vmr-layout-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  bench(dir, probe, 30, 1000);
  bench(dir, probe, 300, 0);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
