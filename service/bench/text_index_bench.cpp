// Benchmark, not a test: reading and indexing a 300-page paper's text as the service does (the PDF
// probe in its page-text mode, then the full-text index), beside poppler's own `pdftotext` on the same
// file, with the time and peak memory of each; then passage searches over a library of 1 000 indexed
// papers (p50 and p95). Aims: indexing faster than pdftotext, searches under 20 ms at p95. Prints the
// figures; never fails on a time.
//
//   cmake --build build --target vmr_text_index_bench && build/service/vmr_text_index_bench [probe]
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ai/paper_texts.h"
#include "ai/text_index.h"
#include "db/database.h"
#include "db/query.h"
#include "db/transaction.h"
#include "scratch_dir.h"

namespace {

using namespace vmr::service;
using Clock = std::chrono::steady_clock;

// Draws a PDF with cairo and times two ways of getting at its text: pdftotext in a child process,
// and the probe followed by storing the pages in the index of a scratch database. The same
// database is then filled with generated papers and searched. The PDF is paper 1 and the generated
// ones start at 2, so they share one index without clashing. Peak memory is a running maximum that
// never falls, which fixes the order of the steps. A tool that fails is reported and its figures
// left out, and the searches still run.
constexpr int kPages = 300;
constexpr int kLibraryPapers = 1000;
constexpr int kPagesPerLibraryPaper = 12;
constexpr int kQueries = 400;

const char* const kWords[] = {
    "protein",  "folding",  "catalyst", "reactor",   "temperature", "attention", "translation", "network",
    "gradient", "estimate", "sequence", "structure", "measurement", "theory",    "kelvin",      "industrial",
    "model",    "sample",   "variance", "baseline",  "experiment",  "result",    "method",      "limitation",
    "dataset",  "accuracy", "neural",   "energy",    "molecule",    "pressure",  "signal",      "noise"};

// Needs at least one word, since the first character is capitalised without a check for empty
// text.
std::string sentence(std::mt19937& random, int words) {
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random() % std::size(kWords)];
  }
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

// A paper of `pages` pages, each with 45 lines of body text.
void write_paper(const std::filesystem::path& file, int pages) {
  // A fixed seed puts the same text in the PDF on every run.
  std::mt19937 random(7);
  // The size is in points, 1/72 inch, which makes an A4 page.
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10);
  for (int page = 0; page < pages; ++page) {
    for (int line = 0; line < 45; ++line) {
      // Baselines run from 60 down to 60 + 44 * 16 = 764, so all 45 lines fit on the 842-point
      // page.
      cairo_move_to(cr, 50, 60 + line * 16);
      cairo_show_text(cr, sentence(random, 11).c_str());
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF to disk; before that the file is incomplete and neither
  // tool could read it.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

// The index refers to papers by id; the benchmark indexes texts without paper records.
void without_papers(db::Connection& connection) {
  (void)db::run_sql(connection, "PRAGMA foreign_keys = OFF");
}

// Peak resident memory of the children waited for so far, in MiB.
double children_peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MiB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The highest value since the process started, not the present use, so the difference between two
// calls shows only growth beyond the earlier peak.
double self_peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Runs pdftotext on `file`; its time, or a negative one when it could not run.
double time_pdftotext(const std::filesystem::path& file, const std::filesystem::path& out) {
  // Started before the fork, so the cost of creating the process counts, as it does for the probe.
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    execlp("pdftotext", "pdftotext", "-q", file.c_str(), out.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips flushing the stdio buffers copied from the
    // parent, which could print its pending lines twice; the nonzero code makes the parent return
    // -1.
    _exit(127);
  }
  int status = 0;
  // A failed fork is tested first, because waitpid with -1 would wait for any child. WEXITSTATUS
  // has a meaning only after WIFEXITED, so that order matters too.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return milliseconds(Clock::now() - start);
}

void bench_indexing(const std::filesystem::path& dir, const std::filesystem::path& probe,
                    db::Database& database) {
  const std::filesystem::path paper = dir / "paper-300.pdf";
  write_paper(paper, kPages);
  std::printf("paper: %d pages, %.1f MiB\n", kPages,
              static_cast<double>(std::filesystem::file_size(paper)) / (1024.0 * 1024.0));

  // pdftotext first: its peak is then the children's peak so far.
  double poppler_ms = time_pdftotext(paper, dir / "paper.txt");
  const double poppler_peak = children_peak_mib();
  if (poppler_ms < 0) std::printf("pdftotext: could not run (is poppler-utils installed?)\n");

  // The ull suffix is needed: 2048 << 20 is 2^31, one more than a 32-bit int can hold.
  library::PdfBudget budget{probe, std::chrono::seconds(120), 2048ull << 20, 1};
  // Taken before the probe starts, so the growth printed later covers receiving its answer,
  // parsing it and filling the index.
  const double self_before = self_peak_mib();
  auto start = Clock::now();
  vmr::Result<std::string> answer =
      library::run_probe_process(budget, paper, Clock::now() + budget.time, true, 64u << 20);
  if (!answer) {
    std::printf("indexing: the probe failed: %s\n", answer.error().message.c_str());
    return;
  }
  // Ends when the probe's JSON has arrived; turning it into pages counts towards indexing.
  const double read_ms = milliseconds(Clock::now() - start);
  ai::PageTexts texts = ai::page_texts_from_json(answer.value());
  database.with_connection([&](db::Connection& connection) {
    without_papers(connection);
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction || !ai::store_paper_text(connection, 1, texts, 0) || !transaction.value().commit()) {
      std::printf("indexing: storing failed\n");
    }
  });
  // Measured from the same start as the reading time, so it contains it: 900 ms with 600 ms of
  // reading leaves 300 ms for parsing and storing.
  const double index_ms = milliseconds(Clock::now() - start);
  const double probe_peak = children_peak_mib();
  std::printf("indexing (probe + full-text index): %.0f ms (reading %.0f ms), %zu pages\n", index_ms, read_ms,
              texts.pages.size());
  std::printf("  peak memory: probe %.1f MiB, service side grew %.1f MiB\n", probe_peak,
              std::max(0.0, self_peak_mib() - self_before));
  // Skipped when pdftotext gave -1, which would make the ratio meaningless. Indexing in 450 ms
  // against 900 ms prints 0.50.
  if (poppler_ms > 0) {
    std::printf("pdftotext: %.0f ms, peak %.1f MiB\n", poppler_ms, poppler_peak);
    std::printf("ratio indexing / pdftotext: %.2f (aim: below 1)\n", index_ms / poppler_ms);
  }
}

void bench_queries(db::Database& database) {
  // One generator makes both the papers and the queries, so changing the size of the library also
  // changes the queries that follow.
  std::mt19937 random(11);
  auto start = Clock::now();
  // Ids run from 2 to 1001; the queries below draw from the same range.
  for (int paper = 2; paper < 2 + kLibraryPapers; ++paper) {
    ai::PageTexts texts{ai::PageTexts::State::read, {}};
    for (int page = 0; page < kPagesPerLibraryPaper; ++page) {
      std::string text;
      // Twelve sentences with a blank line after every fourth, so each page has three paragraphs.
      for (int line = 0; line < 12; ++line) text += sentence(random, 12) + (line % 4 == 3 ? "\n\n" : " ");
      texts.pages.push_back(std::move(text));
    }
    database.with_connection([&](db::Connection& connection) {
      without_papers(connection);
      vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
      if (transaction && ai::store_paper_text(connection, paper, texts, 0))
        (void)transaction.value().commit();
    });
  }
  // Making up the text is included in this time, so it is a note on the setup and not an indexing
  // figure.
  std::printf("library: %d papers of %d pages indexed in %.1f s\n", kLibraryPapers, kPagesPerLibraryPaper,
              milliseconds(Clock::now() - start) / 1000.0);

  std::vector<double> times;
  // Printed with the times to show that the searches really found passages and were not fast for
  // want of matches.
  std::size_t hits = 0;
  for (int i = 0; i < kQueries; ++i) {
    const std::int64_t paper = 2 + static_cast<std::int64_t>(random() % kLibraryPapers);
    const std::string query = std::string(kWords[random() % std::size(kWords)]) + " " +
                              kWords[random() % std::size(kWords)] + " " +
                              kWords[random() % std::size(kWords)];
    // Getting the connection is timed along with the search, as a caller would wait for both.
    auto begin = Clock::now();
    database.with_connection([&](db::Connection& connection) {
      vmr::Result<std::vector<ai::Found>> found = ai::search_passages(connection, paper, query, 8);
      if (found) hits += found.value().size();
    });
    times.push_back(milliseconds(Clock::now() - begin));
  }
  // With 400 sorted times, p50 is index 200 and p95 is index 380, which leaves 19 slower searches
  // above it.
  std::sort(times.begin(), times.end());
  std::printf(
      "passage search over the library (%d queries, %zu passages found): p50 %.2f ms, p95 %.2f ms "
      "(aim: p95 under 20 ms)\n",
      kQueries, hits, times[times.size() / 2], times[times.size() * 95 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument replaces the probe path set at build time.
  const std::filesystem::path probe = argc > 1 ? std::filesystem::path(argv[1]) : VMR_PDF_PROBE_BINARY;
  // Declared before the database, so the database is closed before its directory is removed.
  bench::ScratchDir dir("vmr-index-bench");
  vmr::Result<std::unique_ptr<db::Database>> database = db::Database::open(dir.path / "bench.sqlite3");
  if (!database) {
    std::fprintf(stderr, "cannot open the database: %s\n", database.error().message.c_str());
    return 1;
  }
  // Runs first, while the index is empty and before the library's texts raise this process's peak
  // memory, which would hide the growth measured here.
  bench_indexing(dir.path, probe, *database.value());
  bench_queries(*database.value());
  return 0;
}
