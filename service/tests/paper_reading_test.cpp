// Reading papers over HTTP: file tickets and the file they open, the original export, and the
// annotated export, which is checked with qpdf and pdfinfo rather than with our own reader.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "api/download_names.h"
#include "command_run.h"
#include "library/page_frame.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// A three-page PDF whose first page already carries a link annotation, whose second page is shown
// turned a quarter clockwise (/Rotate inherited from the page tree) and whose third page shows only a
// CropBox inside its MediaBox.
std::string fixture_pdf() {
  // Starts from a plain three-page PDF and edits its objects with qpdf, because the details under
  // test are page dictionary entries.
  std::string plain = make_pdf("Fixture", {"Ana"}, 3);
  QPDF pdf;
  // QPDF reads from this memory without copying it, so `plain` has to outlive `pdf`; being
  // declared first, it is destroyed last.
  pdf.processMemoryFile("fixture", plain.data(), plain.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  QPDFObjectHandle link = QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Border [0 0 0] "
      "/A << /S /URI /URI (https://example.com/) >> >>");
  // The link is stored as an indirect object because annotations_in looks up each entry of /Annots
  // by its reference.
  pages[0].getObjectHandle().replaceKey("/Annots",
                                        QPDFObjectHandle::newArray({pdf.makeIndirectObject(link)}));
  // Set on the page tree, the turn reaches all three pages. Pages 1 and 3 override it with 0
  // below, which leaves page 2 the one that inherits 90.
  pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
  pages[0].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
  pages[2].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
  pages[2].getObjectHandle().replaceKey("/CropBox", QPDFObjectHandle::parse("[50 60 545 782]"));
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  // Copies by length, since PDF data may contain zero bytes that would end a C string early.
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Gives each test a running service on a manual clock, two users and one paper of ana_. fetch
// sends nothing but the URL and fetch_as adds a user's token, so a test decides which credential a
// request stands on: a ticket, a token, or neither. pdf_ keeps the uploaded bytes for comparison
// with what comes back.
class ReadingTest : public ::testing::Test {
 protected:
  // Takes the JSON that the upload returned. The suffix starts with a slash, or is empty for the
  // paper itself, as when deleting it.
  std::string path(const json& paper, const std::string& suffix) const {
    return "/api/papers/" + std::to_string(paper.at("id").get<std::int64_t>()) + suffix;
  }
  // A refusal is recorded as a failure without stopping the test; the result is then usually an
  // empty ticket.
  std::string ticket(const LibraryClient& who, const json& paper) const {
    LibraryAnswer issued = who.post_empty(path(paper, "/file-ticket"));
    EXPECT_EQ(issued.status, 200) << issued.detail();
    return issued.body.value("ticket", "");
  }
  // GET without any Authorization header.
  httplib::Result fetch(const std::string& target) const { return service_.client().Get(target.c_str()); }
  httplib::Result fetch_as(const LibraryClient& who, const std::string& target) const {
    return service_.client().Get(target.c_str(), {{"Authorization", "Bearer " + who.token()}});
  }
  // What the data folder's library holds besides the user folders shows up here too.
  std::vector<std::string> library_entries() const {
    // Directory order is unspecified. The tests expect exactly one entry, the user's folder, so no
    // sorting is needed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(service_.data_dir() / "library")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // The ticket goes into the URL unchanged, which lets tests pass an invented or empty one.
  std::string file_with(const json& paper, const std::string& ticket) const {
    return path(paper, "/file?disposition=inline&ticket=" + ticket);
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  RunningService service_{ServiceSetup{false, true, {}, {}, clock_}};
  LibraryClient ana_{service_, "ana@example.com"};
  LibraryClient ben_{service_, "ben@example.com"};
  std::string pdf_ = make_pdf();
  // The name mixes a space, Chinese characters and an upper-case extension to exercise the
  // download header.
  json paper_ = ana_.upload_pdf(ana_.system_group(), "Study 论文.PDF", pdf_);
};

TEST_F(ReadingTest, ATicketOpensThePdfWithoutTheTokenUntilItExpires) {
  std::string issued = ticket(ana_, paper_);
  EXPECT_GE(issued.size(), 43u);
  // Loaded twice because a ticket is not used up by its first request.
  for (int load = 0; load < 2; ++load) {
    httplib::Result file = fetch(file_with(paper_, issued));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->status, 200) << file->body;
    EXPECT_EQ(file->body, pdf_);
    EXPECT_EQ(file->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(file->get_header_value("Cache-Control"), "no-store");
  }
  // As sent: this client decodes percent signs in header values.
  std::string raw = raw_exchange(service_.port(), "GET " + file_with(paper_, issued) +
                                                      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // In the plain name each Chinese character becomes one underscore and the space stays. The
  // encoded name carries the real one: three UTF-8 bytes per character, such as %E8%AE%BA, and %20
  // for the space.
  EXPECT_NE(raw.find("\r\nContent-Disposition: inline; filename=\"Study __.PDF\"; "
                     "filename*=UTF-8''Study%20%E8%AE%BA%E6%96%87.PDF\r\n"),
            std::string::npos)
      << raw.substr(0, 500);
  // Exactly five minutes after issue the ticket already counts as expired, because the manual
  // clock has not moved before this.
  clock_->advance(std::chrono::seconds(5 * 60));
  httplib::Result expired = fetch(file_with(paper_, issued));
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 403);
  EXPECT_EQ(json::parse(expired->body).at("detail"), "文件访问凭证已过期，请重新打开文献");
}

TEST_F(ReadingTest, TicketsThatDoNotFitThePaperAreRefused) {
  // Two kinds of wrong ticket are needed: one for another paper of the same user, and one that
  // another user holds for his own paper.
  json other = ana_.upload_pdf(ana_.system_group(), "other.pdf", make_pdf("Other", {}, 1));
  json bens = ben_.upload_pdf(ben_.system_group(), "bens.pdf", make_pdf("Ben's", {}, 1));
  struct Case {
    const char* name;
    std::string target;
    int status;
    std::string detail;
  };
  // An empty ticket still counts as one presented and gives 403; leaving out the parameter falls
  // back to the token and gives 401. The last case also carries an unknown ticket, so its 400
  // shows that the disposition is judged first.
  const Case cases[] = {
      {"ticket for another paper", file_with(paper_, ticket(ana_, other)), 403, "文件访问凭证不属于这篇文献"},
      {"another user's ticket", file_with(paper_, ticket(ben_, bens)), 403, "文件访问凭证不属于这篇文献"},
      {"unknown ticket", file_with(paper_, "not-a-ticket"), 403, "文件访问凭证无效，请重新打开文献"},
      {"empty ticket", file_with(paper_, ""), 403, "文件访问凭证无效，请重新打开文献"},
      {"neither ticket nor token", path(paper_, "/file"), 401, "请先登录"},
      {"unknown disposition", path(paper_, "/file?disposition=evil&ticket=x"), 400,
       "disposition 只能是 inline 或 attachment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Result refused = fetch(c.target);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, c.status);
    EXPECT_EQ(json::parse(refused->body).value("detail", ""), c.detail);
    // Whatever the status, a refusal must not carry any of the file.
    EXPECT_EQ(refused->body.find("%PDF"), std::string::npos);
  }
  // Nobody gets a ticket for a paper that is not theirs.
  LibraryAnswer stranger = ben_.post_empty(path(paper_, "/file-ticket"));
  // The same answer as for a deleted paper, so it does not tell that the paper exists.
  EXPECT_EQ(stranger.status, 404);
  EXPECT_EQ(stranger.detail(), "文献不存在");
}

TEST_F(ReadingTest, TheOwnersTokenServesInsteadOfATicketAndADeletedPaperIsGone) {
  httplib::Result own = fetch_as(ana_, path(paper_, "/file?disposition=attachment"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(own->body, pdf_);
  EXPECT_TRUE(own->get_header_value("Content-Disposition").starts_with("attachment; "));
  EXPECT_EQ(fetch_as(ben_, path(paper_, "/file"))->status, 404);

  // Issued before the deletion and still within its time, so the 404 comes from the missing paper
  // and not from the ticket.
  std::string issued = ticket(ana_, paper_);
  ASSERT_EQ(ana_.del(path(paper_, "")).status, 204);
  httplib::Result gone = fetch(file_with(paper_, issued));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(json::parse(gone->body).at("detail"), "文献不存在");
}

TEST_F(ReadingTest, TheOriginalExportIsTheUploadedFile) {
  httplib::Result original = fetch_as(ana_, path(paper_, "/export.pdf?variant=original"));
  ASSERT_TRUE(original);
  ASSERT_EQ(original->status, 200);
  EXPECT_EQ(original->body, pdf_);
  EXPECT_EQ(original->get_header_value("Content-Type"), "application/pdf");
  EXPECT_TRUE(original->get_header_value("Content-Disposition").starts_with("attachment; "));

  struct Case {
    const LibraryClient* who;
    std::string query;
    int status;
  };
  // The variant has no default: leaving it out is refused like an unknown one. For valid variants
  // another user gets 404.
  const Case cases[] = {{&ana_, "?variant=notes", 400},
                        {&ana_, "", 400},
                        {&ben_, "?variant=original", 404},
                        {&ben_, "?variant=annotated", 404}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    httplib::Result refused = fetch_as(*c.who, path(paper_, "/export.pdf" + c.query));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, c.status);
  }
  EXPECT_EQ(fetch(path(paper_, "/export.pdf?variant=original"))->status, 401);
}

// What qpdf reports of the annotations in a PDF file, page by page (from 1): each annotation's
// dictionary as qpdf's JSON gives it (names as "/Name", text strings as "u:text").
std::vector<std::vector<json>> annotations_in(const std::string& file) {
  // The path stands in single quotes for the shell, so it must not contain one itself. The two
  // keys limit the report to the page list and the objects.
  CommandRun listed = run_command("qpdf --json=2 --json-key=pages --json-key=qpdf '" + file + "'");
  EXPECT_EQ(listed.status, 0) << listed.output.substr(0, 500);
  // Parsing without exceptions turns broken output into a discarded value. The function then
  // returns no pages, and the caller's check of the page count fails instead of the test aborting
  // here.
  json report = json::parse(listed.output, nullptr, false);
  std::vector<std::vector<json>> pages;
  if (!report.is_object()) return pages;
  // In version 2 of qpdf's JSON, "qpdf" is a pair: element 0 describes the file and element 1 maps
  // the object names to the objects.
  const json& objects = report.at("qpdf").at(1);
  // A reference such as "12 0 R" is found under the key "obj:12 0 R", with its dictionary below
  // "value".
  auto object = [&](const json& reference) {
    return objects.at("obj:" + reference.get<std::string>()).at("value");
  };
  for (const json& page : report.at("pages")) {
    std::vector<json> annotations;
    json dict = object(page.at("object"));
    if (dict.contains("/Annots")) {
      // /Annots may be the array itself or a reference to one, which the JSON shows as a string.
      json annots = dict.at("/Annots").is_string() ? object(dict.at("/Annots")) : dict.at("/Annots");
      for (const json& reference : annots) annotations.push_back(object(reference));
    }
    // Pages without annotations add an empty list, so that index i remains page i + 1.
    pages.push_back(std::move(annotations));
  }
  return pages;
}

TEST_F(ReadingTest, TheAnnotatedExportCarriesTheMarksAsStandardPdfAnnotations) {
  json paper = ana_.upload_pdf(ana_.system_group(), "Fixture.PDF", fixture_pdf());
  auto mark = [&](json body) {
    LibraryAnswer created = ana_.post(path(paper, "/annotations"), body);
    EXPECT_EQ(created.status, 201) << created.detail();
  };
  // Rectangles are fractions of the page as shown, measured from its top-left corner: this one
  // starts a tenth across and a fifth down.
  json line = {{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.05}};
  json next_line = {{"x", 0.1}, {"y", 0.26}, {"w", 0.2}, {"h", 0.05}};
  mark({{"page", 1},
        {"kind", "highlight"},
        {"color", "#FFD400"},
        {"rects", {line, next_line}},
        {"text", "a"}});
  // The two marks on page 2 are made in the order in which the export is expected to list them.
  mark({{"page", 2}, {"kind", "underline"}, {"color", "#0055DA"}, {"rects", {line}}, {"text", "b"}});
  mark({{"page", 2}, {"kind", "strikethrough"}, {"color", "#c1121f"}, {"rects", {line}}, {"text", "c"}});
  json centre = {{"x", 0.5}, {"y", 0.5}, {"w", 0.2}, {"h", 0.05}};
  mark({{"page", 3},
        {"kind", "note"},
        {"color", "#2563EB"},
        {"rects", {centre}},
        {"text", "d"},
        {"comment", "重点：比较三种注意力"}});

  httplib::Result exported = fetch_as(ana_, path(paper, "/export.pdf?variant=annotated"));
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->status, 200) << exported->body;
  EXPECT_EQ(exported->get_header_value("Content-Disposition"),
            "attachment; filename=\"Fixture-notes.pdf\"; filename*=UTF-8''Fixture-notes.pdf");
  // Sent from a scratch file as it is read, never built in memory; the file is gone once sent.
  EXPECT_EQ(exported->get_header_value("Content-Length"), std::to_string(exported->body.size()));
  // Just the user's folder may remain, so a scratch file left behind in the library would show up
  // as a second entry.
  EXPECT_EQ(library_entries(), std::vector<std::string>{std::to_string(ana_.user_id())});
  std::string file = service_.dir().write("exported.pdf", exported->body).string();

  // qpdf exits with a non-zero status for warnings as well as for errors, so 0 demands a file
  // without either.
  CommandRun check = run_command("qpdf --check '" + file + "' 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  CommandRun info = run_command("pdfinfo '" + file + "' 2>&1");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;

  std::vector<std::vector<json>> pages = annotations_in(file);
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].at("/Subtype"), "/Link");  // the page's own annotation stays, first
  const json& highlight = pages[0][1];
  EXPECT_EQ(highlight.at("/Subtype"), "/Highlight");
  EXPECT_EQ(highlight.at("/QuadPoints").size(), 16u);  // two rectangles, four corners each
  // #FFD400 as fractions of 255, rounded to three decimals: FF is 1, D4 is 212 / 255 = 0.831, 00
  // is 0.
  EXPECT_EQ(highlight.at("/C"), (json{1, 0.831, 0}));
  // Unturned A4 (595 × 842): the first rectangle's upper left corner.
  EXPECT_NEAR(highlight.at("/QuadPoints")[0].get<double>(), 59.5, 0.001);
  // PDF measures y upwards from the bottom, so a fifth down is 842 - 0.2 × 842 = 673.6; x is
  // simply 0.1 × 595 = 59.5.
  EXPECT_NEAR(highlight.at("/QuadPoints")[1].get<double>(), 673.6, 0.001);

  ASSERT_EQ(pages[1].size(), 2u);
  EXPECT_EQ(pages[1][0].at("/Subtype"), "/Underline");
  EXPECT_EQ(pages[1][1].at("/Subtype"), "/StrikeOut");
  // Turned a quarter: the shown top edge is the box's left edge, so "down" runs along x.
  const json& quad = pages[1][0].at("/QuadPoints");
  ASSERT_EQ(quad.size(), 8u);
  // The fractions change axes on the turned page: 0.2 down gives x = 119 and 0.1 across gives y =
  // 84.2.
  EXPECT_NEAR(quad[0].get<double>(), 0.2 * 595, 0.001);
  EXPECT_NEAR(quad[1].get<double>(), 0.1 * 842, 0.001);
  json rect = pages[1][0].at("/Rect");
  // The numbers are x, y pairs. Each corner has to lie within /Rect, which is allowed to be larger
  // than the marked area.
  for (std::size_t i = 0; i < quad.size(); i += 2) {
    EXPECT_GE(quad[i].get<double>(), rect[0].get<double>());
    EXPECT_LE(quad[i].get<double>(), rect[2].get<double>());
    EXPECT_GE(quad[i + 1].get<double>(), rect[1].get<double>());
    EXPECT_LE(quad[i + 1].get<double>(), rect[3].get<double>());
  }

  ASSERT_EQ(pages[2].size(), 1u);
  // The CropBox is 495 wide and 722 high, so its middle is x = 50 + 0.5 × 495 = 297.5 and y = 782
  // - 0.5 × 722 = 421. The icon of 20 by 20 has its top-right corner there, which puts its lower
  // left at 277.5, 401.
  const json& note = pages[2][0];
  EXPECT_EQ(note.at("/Subtype"), "/Text");
  EXPECT_EQ(note.at("/T"), "u:Vellumora");
  EXPECT_EQ(note.at("/Contents"), "u:重点：比较三种注意力");
  // The CropBox [50 60 545 782]: the rectangle starts in the middle of the shown page, and the icon
  // ends there.
  EXPECT_EQ(note.at("/Rect"), (json{277.5, 401, 297.5, 421}));
}

TEST_F(ReadingTest, AnUnreadableStoredPdfGivesA422NotACrash) {
  std::vector<std::string> files = stored_files(service_, ana_.user_id());
  ASSERT_EQ(files.size(), 1u);
  // Overwrites the stored file behind the service's back. The temporary stream closes at the end
  // of the statement, so the text is on disk before the export is requested.
  std::ofstream(service_.data_dir() / "library" / std::to_string(ana_.user_id()) / files[0], std::ios::trunc)
      << "this is no longer a PDF";
  httplib::Result exported = fetch_as(ana_, path(paper_, "/export.pdf?variant=annotated"));
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->status, 422);
  EXPECT_EQ(json::parse(exported->body).at("detail"),
            "这篇文献的 PDF 文件已损坏或已加密，无法生成带笔记的 PDF");
  // A failed export must not leave its scratch file behind either.
  EXPECT_EQ(library_entries(), std::vector<std::string>{std::to_string(ana_.user_id())});
  // The service still answers after the failure.
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

TEST(PageFrame, ShownFractionsMapIntoTheBoxForEveryTurn) {
  // A box offset from the origin, 100 wide and 200 high; the point shown a quarter across and a
  // tenth down from the top-left corner.
  struct Case {
    long long rotate;
    double x;
    double y;
  };
  // Unturned, the point is x = 10 + 0.25 × 100 and y = 220 - 0.1 × 200. At 90 the quarter across
  // runs up the 200 side and the tenth down runs along the 100 side, giving x = 20 and y = 70. The
  // turns -90 and 450 must come out as 270 and 90.
  const Case cases[] = {
      {0, 10 + 25, 220 - 20},    {90, 10 + 10, 20 + 50},    {180, 110 - 25, 20 + 20},
      {270, 110 - 10, 220 - 50}, {-90, 110 - 10, 220 - 50}, {450, 10 + 10, 20 + 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    // The box is given as left, bottom, right, top. The turn is normalised first, as a PDF may
    // hold a negative one or more than a full circle.
    library::PageFrame frame{10, 20, 110, 220, library::normalised_rotation(c.rotate)};
    library::PdfPoint point = library::to_pdf(frame, 0.25, 0.1);
    EXPECT_DOUBLE_EQ(point.x, c.x);
    EXPECT_DOUBLE_EQ(point.y, c.y);
  }
}

TEST(DownloadNames, TheAnnotatedCopyDropsThePdfExtensionInAnyCase) {
  EXPECT_EQ(api::annotated_file_name("Study.PDF"), "Study-notes.pdf");
  // An ending other than .pdf belongs to the name and is kept. An empty name falls back to
  // "paper", so the download still has one.
  EXPECT_EQ(api::annotated_file_name("notes.final"), "notes.final-notes.pdf");
  EXPECT_EQ(api::annotated_file_name(""), "paper-notes.pdf");
  // Quote, backslash and percent sign become underscores in the quoted name, where they could end
  // or alter it. The semicolon may stay between quotes, but the unquoted UTF-8 form has to encode
  // it as %3B.
  EXPECT_EQ(api::content_disposition("inline", "a\"b\\c%d;e.pdf"),
            "inline; filename=\"a_b_c_d;e.pdf\"; filename*=UTF-8''a%22b%5Cc%25d%3Be.pdf");
}

}  // namespace
}  // namespace vmr::service::testing
