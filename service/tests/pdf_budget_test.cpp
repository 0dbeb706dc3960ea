// Reading uploaded PDFs within a budget: the probe process answers for a good and a broken file, a
// file that makes the parser spin is stored without metadata once its time is up, and nobody else's
// upload waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "library/pdf_probe.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// A one-page PDF whose page draws form X0 `calls` times, X0 draws X1 `calls` times, and so on `depth`
// levels down to a form that shows a line of text: calls^(depth+1) text draws from a file of about
// two kilobytes.
std::string nested_forms_pdf(int depth, int calls) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /XObject << /X0 6 0 R >> >> >>",
      "",  // the page's content, below
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  auto stream = [](const std::string& dictionary, const std::string& content) {
    return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
  };
  auto draws = [&](int level) {
    std::string content;
    for (int i = 0; i < calls; ++i) content += "/X" + std::to_string(level) + " Do\n";
    return content;
  };
  objects[3] = stream("", draws(0));
  for (int level = 0; level < depth; ++level) {
    bool last = level == depth - 1;
    std::string resources =
        last ? "/Font << /F1 5 0 R >>"
             : "/XObject << /X" + std::to_string(level + 1) + " " + std::to_string(7 + level) + " 0 R >>";
    objects.push_back(
        stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + resources + " >>",
               last ? "BT /F1 12 Tf 72 720 Td (Nested text) Tj ET" : draws(level + 1)));
  }
  objects.push_back("<< /Title (Nested Forms) /Author (Ana) >>");
  return raw_pdf(objects, "/Info " + std::to_string(objects.size()) + " 0 R");
}

TEST(PdfProbe, ReadsGoodFilesRefusesBrokenOnesAndLeavesTheRestUnread) {
  TempDir dir;
  library::PdfProbe probe(pdf_budget());
  library::PdfReading good = probe.read(dir.write("good.pdf", make_pdf("Probed Title", {"Ana Li"}, 2)));
  EXPECT_EQ(good.kind, library::PdfReading::Kind::read);
  EXPECT_EQ(good.metadata.title, "Probed Title");
  EXPECT_EQ(good.metadata.authors, std::vector<std::string>{"Ana Li"});
  EXPECT_EQ(good.metadata.page_count, 2);
  EXPECT_EQ(probe.read(dir.write("bad.pdf", "%PDF-1.4 nothing else")).kind,
            library::PdfReading::Kind::unreadable);

  library::PdfProbe missing(pdf_budget(dir.path() / "no-such-probe"));
  library::PdfReading unread = missing.read(dir.path() / "good.pdf");
  EXPECT_EQ(unread.kind, library::PdfReading::Kind::over_budget);
  EXPECT_FALSE(unread.metadata.has_details());
}

TEST(PdfProbe, AFileThatSpinsTheParserIsStoredWithoutMetadataAndHoldsNobodyUp) {
  ServiceSetup setup;
  // Long enough for a small PDF to be read on a busy machine; far shorter than the nested file takes.
  setup.configure = [](app::Options& options) { options.pdf.time = std::chrono::seconds(4); };
  RunningService service(setup);
  LibraryClient ana(service, "ana@example.com");
  LibraryClient bo(service, "bo@example.com");
  std::string nested = nested_forms_pdf(6, 10);
  ASSERT_LT(nested.size(), 4096u);

  std::future<LibraryAnswer> slow = std::async(std::launch::async, [&] {
    return ana.upload(ana.system_group(), {{"nested.pdf", nested}});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it reach the reader first
  json quick = bo.upload_pdf(bo.system_group(), "quick.pdf", make_pdf("Quick", {"Bo"}, 1));
  EXPECT_EQ(quick.at("title"), "Quick");
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the quick upload waited for the nested one";

  LibraryAnswer stored = slow.get();
  ASSERT_EQ(stored.status, 201) << stored.detail();
  const json& paper = stored.body.at(0);
  EXPECT_EQ(paper.at("filename"), "nested.pdf");
  EXPECT_TRUE(paper.at("title").is_null());
  EXPECT_TRUE(paper.at("authors").is_null());
  EXPECT_TRUE(paper.at("source").is_null());
  EXPECT_EQ(paper.at("size"), nested.size());
}

}  // namespace
}  // namespace vmr::service::testing
