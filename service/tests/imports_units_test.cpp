// The parts of rename batches and exports without HTTP: naming patterns and the names they make, the
// first-page heading of a PDF without Info metadata, Crossref answers and title matching, and the
// export files read back by tools written elsewhere (bibtexparser, bibutils, unzip).
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "command_run.h"
#include "core/unique_fd.h"
#include "imports/crossref.h"
#include "imports/file_naming.h"
#include "imports/references.h"
#include "imports/zip_writer.h"
#include "library/pdf_metadata.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using imports::NameValues;

// The details are compared in full, so rewording a message in the parser means changing it here
// too.
TEST(NamingPattern, ReadsTheFourFieldsAndRefusesAnythingElse) {
  struct Case {
    std::string pattern;
    std::string detail;  // empty when accepted
  };
  // Field names are case-sensitive, so {Author} is unknown. Doubled braces are no escape; they
  // count as unpaired. Text around the fields is limited as well: 30 dashes between two fields are
  // too many, and 201 letters before one make the whole pattern too long.
  const std::vector<Case> cases = {
      {"{author}-{title}-{year}", ""},
      {"{journal} {year} {title}", ""},
      {"{title}_{author}_{year}", ""},
      {"{title}", ""},
      {"{author}{shoe}", "命名规则含有未知字段：{shoe}"},
      {"{Author}", "命名规则含有未知字段：{Author}"},
      {"{title", "命名规则中的花括号不成对"},
      {"title}", "命名规则中的花括号不成对"},
      {"{{title}}", "命名规则中的花括号不成对"},
      {"{ti{tle}", "命名规则中的花括号不成对"},
      {"plain", "命名规则至少需要一个字段"},
      {"", "命名规则至少需要一个字段"},
      {"{author}/{title}", "命名规则不能包含 / 或 \\"},
      {"{author}..\\{title}", "命名规则不能包含 / 或 \\"},
      {"{author}\n{title}", "命名规则不能包含控制字符或不可见字符"},
      {"{author}" + std::string(30, '-') + "{title}", "命名规则中字段之间的文字过长"},
      {std::string(201, 'x') + "{title}", "命名规则过长或不是有效文本"},
  };
  for (const Case& c : cases) {
    http::Outcome<imports::NamingPattern> parsed = imports::parse_pattern(c.pattern);
    if (c.detail.empty()) {
      EXPECT_TRUE(parsed) << c.pattern;
    } else {
      // An assertion rather than an expectation, because problem() may only be read from an
      // outcome that failed.
      ASSERT_FALSE(parsed) << c.pattern;
      EXPECT_EQ(parsed.problem().status, 400);
      EXPECT_EQ(parsed.problem().detail, c.detail) << c.pattern;
    }
  }
}

TEST(NamingPattern, MakesSafeFileNamesFromWhateverTheMetadataHolds) {
  struct Case {
    std::string pattern;
    NameValues values;
    // Without a value when nothing usable is left to name the file by.
    std::optional<std::string> name;
  };
  // Longer than a base name may be. The cut falls inside the title, so in its row the year is lost
  // along with its dash, and ".pdf" is added after the cut.
  const std::string long_title(500, 'a');
  // Values stand in the order author, journal, title, year, as the first two rows show. For
  // "../../x", turning slashes into underscores gives ".._.._x", and dropping the leading dots
  // leaves "_.._x". A title of dots alone is trimmed away to nothing. A tab ends up as a space,
  // while \x01, \x7f and the invisible mark U+200E vanish.
  const std::vector<Case> cases = {
      {"{author}-{title}-{year}", {"Wang", "Nature", "Deep Nets", "2021"}, "Wang-Deep Nets-2021.pdf"},
      {"{journal} {year} {title}", {"Wang", "Nature", "Deep Nets", "2021"}, "Nature 2021 Deep Nets.pdf"},
      // Missing fields take their separator with them.
      {"{author}-{title}-{year}", {"", "", "Deep Nets", ""}, "Deep Nets.pdf"},
      {"{author}-{title}-{year}", {"Wang", "", "", "2021"}, "Wang-2021.pdf"},
      {"{author}-{title}-{year}", {}, std::nullopt},
      // Separators of paths become "_"; control characters go; nothing climbs out of the folder.
      {"{title}", {"", "", "../../x", ""}, "_.._x.pdf"},
      {"{title}", {"", "", "a/b\\c\x01\x7f d\te", ""}, "a_b_c d e.pdf"},
      {"{title}", {"", "", "...", ""}, std::nullopt},
      {"{title}", {"", "", " .hidden. ", ""}, "hidden.pdf"},
      {"{title}", {"", "", "a\u200Eb", ""}, "ab.pdf"},
      {"{title}-{year}",
       {"", "", long_title, "2021"},
       std::string(imports::kMaxBaseCharacters, 'a') + ".pdf"},
      {"{title}", {"", "", "可解释人工智能", ""}, "可解释人工智能.pdf"},
  };
  for (const Case& c : cases) {
    http::Outcome<imports::NamingPattern> pattern = imports::parse_pattern(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(imports::compose_file_name(pattern.value(), c.values), c.name) << c.values.title;
  }
}

TEST(NamingPattern, FamilyNamesAndNumberedNames) {
  // A comma means the family name comes first; otherwise the last word is taken, with surplus
  // spaces ignored. A Chinese name written without spaces gives its first character.
  const std::vector<std::pair<std::string, std::string>> names = {{"Lin Wang", "Wang"},
                                                                  {"Wang, Lin", "Wang"},
                                                                  {"王小明", "王"},
                                                                  {"Plato", "Plato"},
                                                                  {"  Ada  King ", "King"}};
  for (const auto& [author, family] : names) EXPECT_EQ(imports::family_name(author), family) << author;
  // The number goes in front of the extension. An upper-case ".PDF" is recognised as the extension
  // too and comes back in lower case.
  EXPECT_EQ(imports::numbered_name("Wang-2021.pdf", 2), "Wang-2021 (2).pdf");
  EXPECT_EQ(imports::numbered_name("Wang-2021.PDF", 3), "Wang-2021 (3).pdf");
}

// A first page as journals set it, with nothing in the Info dictionary: journal line, title in large
// type, authors with affiliation marks, DOI, then body text.
std::string layout_pdf() {
  std::string pdf;
  // Cairo takes a plain function pointer, so the lambda captures nothing and gets the string
  // through the target pointer. Cairo calls it with one piece of the file at a time, and each is
  // appended.
  auto sink = [](void* target, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  // 595 by 842 points is an A4 page. The surface keeps the address of pdf, so the string must stay
  // in place until the surface is finished.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(sink, &pdf, 595, 842);
  cairo_t* cr = cairo_create(surface);
  // Cairo counts y downwards from the top of the page, so larger values are lower lines.
  auto line = [&](double size, double y, const char* text) {
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, 60, y);
    cairo_show_text(cr, text);
  };
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  line(9, 50, "Journal of Applied Testing, 12(3), 45-67");
  // The title is known only by its size, 20 against 9 to 11 elsewhere, and it is split over two
  // lines so that the reader has to join them.
  line(20, 110, "Graph Neural Networks for");
  line(20, 136, "Protein Folding Prediction");
  // The digits and the star are affiliation marks, which must not end up in the names.
  line(11, 170, "Mei Chen1, David Okafor2*");
  line(9, 190, "https://doi.org/10.4242/jat.2020.117");
  line(9, 205, "Published online: 3 May 2020");
  // Thirty lines from y 240 to 646 stay on the page and make 10 the commonest size, against which
  // the title stands out.
  for (int i = 0; i < 30; ++i)
    line(10, 240 + i * 14, "Body text of the paper that runs across the page in the usual size.");
  // The drawing context goes first because it holds a reference to the surface. Finishing the
  // surface sends the remaining output to the sink, so pdf is complete only after that call.
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return pdf;
}

TEST(FirstPage, TitleAuthorsJournalYearAndDoiComeFromTheLayoutWhenInfoIsEmpty) {
  TempDir dir;
  vmr::Result<library::PdfMetadata> metadata =
      library::read_pdf_metadata(dir.write("layout.pdf", layout_pdf()));
  ASSERT_TRUE(metadata) << metadata.error().message;
  // The two title lines are joined with one space.
  EXPECT_EQ(metadata.value().title, "Graph Neural Networks for Protein Folding Prediction");
  EXPECT_EQ(metadata.value().authors, (std::vector<std::string>{"Mei Chen", "David Okafor"}));
  EXPECT_EQ(metadata.value().journal, "Journal of Applied Testing");
  // The DOI is expected without the resolver address in front of it.
  EXPECT_EQ(metadata.value().doi, "10.4242/jat.2020.117");
  EXPECT_EQ(metadata.value().year, 2020);
}

TEST(Crossref, ReadsWorksAnswersAndRefusesOtherText) {
  // Looking up one work puts it directly under "message". This one also has two kinds of author
  // and two dates.
  vmr::Result<std::vector<imports::CrossrefWork>> one = imports::parse_works(R"({"status":"ok","message":{
      "title":["Deep Nets"],"container-title":["Nature"],"DOI":"10.1/x",
      "author":[{"given":"Lin","family":"Wang"},{"name":"The Consortium"}],
      "issued":{"date-parts":[[2019,5]]},"published-print":{"date-parts":[[2020]]}}})");
  ASSERT_TRUE(one);
  ASSERT_EQ(one.value().size(), 1u);
  EXPECT_EQ(one.value()[0].title, "Deep Nets");
  EXPECT_EQ(one.value()[0].journal, "Nature");
  // Given and family names are turned round into "Wang, Lin"; an author with only a "name" keeps
  // it whole.
  EXPECT_EQ(one.value()[0].authors, (std::vector<std::string>{"Wang, Lin", "The Consortium"}));
  // The year of print, 2020, wins over the issued year, 2019.
  EXPECT_EQ(one.value()[0].year, 2020);
  // A search puts its works in a list under "items". These have a title and nothing else, so the
  // other fields must be allowed to be missing.
  vmr::Result<std::vector<imports::CrossrefWork>> items =
      imports::parse_works(R"({"message":{"items":[{"title":["A"]},{"title":["B"]}]}})");
  ASSERT_TRUE(items);
  EXPECT_EQ(items.value().size(), 2u);
  // Some of these are valid JSON of the wrong shape: an array, a message that is text, and items
  // that are a number. They have to be refused just like the HTML page.
  for (const char* bad :
       {"<html>busy</html>", "", "[1,2]", R"({"message":"x"})", R"({"message":{"items":3}})"}) {
    EXPECT_FALSE(imports::parse_works(bad)) << bad;
  }
}

TEST(Crossref, TitlesMatchDespiteCaseAndPunctuationButNotWhenDifferent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Only the side of the kSameTitle threshold is checked, not the score. "Deep Learning" opens the
  // longer title but must not count as the same work, and an empty title matches nothing. The
  // full-width colon counts as punctuation like the ASCII one.
  const std::vector<Case> cases = {
      {"Deep Residual Learning for Image Recognition", "Deep residual learning for image recognition.", true},
      {"Graph Neural Networks: A Review", "Graph neural networks - a review", true},
      {"可解释人工智能综述", "可解释人工智能：综述", true},
      {"Deep Residual Learning for Image Recognition", "Attention Is All You Need", false},
      {"Deep Learning", "Deep Learning for Protein Folding and Drug Design", false},
      {"", "Anything", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imports::title_similarity(c.a, c.b) >= imports::kSameTitle, c.same) << c.a << " / " << c.b;
  }
}

library::Paper paper(std::int64_t id, std::string title, std::vector<std::string> authors,
                     std::optional<int> year, std::optional<std::string> journal = std::nullopt) {
  library::Paper p;
  p.id = id;
  p.filename = "file" + std::to_string(id) + ".pdf";
  // An empty title is not stored, so the field keeps its default. Paper 5 relies on this to be
  // exported under its file name.
  if (!title.empty()) p.title = std::move(title);
  p.authors = std::move(authors);
  if (year) p.year = *year;
  p.journal = std::move(journal);
  return p;
}

TEST(References, BibtexThatBibtexparserReadsBack) {
  // Each paper has its purpose: characters special to LaTeX and a group as author; a conference;
  // no journal; a Chinese title without a year; and nothing but a file name.
  std::vector<library::Paper> papers = {
      paper(1, "Costs {and} 100% of #1 & more \\ a_b ~ ^ $x$", {"Lin Wang", "Barnes and Noble Group"}, 2021,
            "Journal of Tests"),
      paper(2, "Deep Nets", {"Lin Wang"}, 2021, "Proceedings of the Test Conference"),
      paper(3, "Deep Nets Again", {"Lin Wang"}, 2021),
      paper(4, "可解释人工智能", {"王小明"}, std::nullopt),
      paper(5, "", {}, std::nullopt),
  };
  papers[1].doi = "10.1/abc";
  std::string bib = imports::to_bibtex(papers);
  EXPECT_EQ(bib, imports::to_bibtex(papers)) << "keys are stable";
  TempDir dir;
  std::filesystem::path file = dir.write("refs.bib", bib);
  // Prints type, key, title and author of each entry as JSON. Python escapes non-ASCII characters
  // there by default, so the output does not depend on the locale.
  std::string script =
      "import bibtexparser,sys,json\n"
      "db=bibtexparser.load(open(sys.argv[1],encoding='utf-8'))\n"
      "print(json.dumps([[e['ENTRYTYPE'],e['ID'],e.get('title',''),e.get('author','')] for e in "
      "db.entries]))\n";
  std::filesystem::path py = dir.write("read.py", script);
  // Python's error output is merged in, so a failed run shows its traceback in the assertion
  // below.
  auto [status, out] = run_command("/usr/bin/python3 " + py.string() + " " + file.string() + " 2>&1");
  ASSERT_EQ(status, 0) << out;
  nlohmann::json entries = nlohmann::json::parse(out);
  ASSERT_EQ(entries.size(), 5u) << bib;
  EXPECT_EQ(entries[0][0], "article");
  EXPECT_EQ(entries[1][0], "inproceedings");
  EXPECT_EQ(entries[2][0], "misc");
  std::set<std::string> keys;
  for (const auto& entry : entries) keys.insert(entry[1].get<std::string>());
  EXPECT_EQ(keys.size(), 5u) << bib;
  // Papers 2 and 3 share author, year and first title word, so both would be wang2021deep. The
  // clash is settled with a letter in the order of the list.
  EXPECT_EQ(entries[1][1], "wang2021deepa");
  EXPECT_EQ(entries[2][1], "wang2021deepb");
  // Without author, year and title the key falls back to the id.
  EXPECT_EQ(entries[4][1], "paper5");
  // The empty braces end each command name; without them "\textbraceleft" and the following "and"
  // would run together into one unknown command.
  EXPECT_EQ(entries[0][2],
            "Costs \\textbraceleft{}and\\textbraceright{} 100\\% of \\#1 \\& more \\textbackslash{} a\\_b "
            "\\textasciitilde{} \\textasciicircum{} \\$x\\$");
  // BibTeX separates authors with the word "and", so the group's name is put in braces to stay one
  // author.
  EXPECT_EQ(entries[0][3], "Lin Wang and {Barnes and Noble Group}");
  EXPECT_EQ(entries[3][2], "可解释人工智能");
  EXPECT_EQ(entries[4][2], "file5");
}

TEST(References, RisThatBibutilsReadsBack) {
  std::vector<library::Paper> papers = {paper(1, "Deep Nets", {"Lin Wang", "王小明"}, 2021, "Nature"),
                                        paper(2, "Second", {}, std::nullopt)};
  std::string ris = imports::to_ris(papers);
  // Ten characters: the RIS tag, two spaces, a dash, a space and the type. A record has to open
  // with this tag.
  EXPECT_EQ(ris.substr(0, 10), "TY  - JOUR");
  TempDir dir;
  auto [status, out] = run_command("ris2xml " + dir.write("refs.ris", ris).string() + " 2>&1");
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Deep Nets"), std::string::npos) << out;
  EXPECT_NE(out.find("王小明"), std::string::npos) << out;
  EXPECT_NE(out.find("Nature"), std::string::npos) << out;
  EXPECT_NE(out.find("Second"), std::string::npos) << out;
  // ER closes a record. The line breaks on both sides check that it stands on a line of its own
  // and that lines end in CRLF.
  EXPECT_NE(ris.find("\r\nER  - \r\n"), std::string::npos) << ris;
}

TEST(Zip, AnArchiveThatUnzipTestsClean) {
  TempDir dir;
  // An ordinary PDF, a name outside ASCII with a large content, and an empty file, each of which a
  // ZIP writer can get wrong in its own way.
  std::vector<std::pair<std::string, std::string>> members = {
      {"Wang-Deep Nets-2021.pdf", make_pdf("A", {}, 1)},
      {"可解释人工智能.pdf", std::string(100000, 'x')},
      {"empty.pdf", ""}};
  std::filesystem::path archive = dir.path() / "out.zip";
  // The writer is given the bare descriptor. Being declared before it, out is closed only after
  // the writer is gone.
  vmr::UniqueFd out(::open(archive.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600));
  imports::ZipWriter zip(out.get());
  for (const auto& [name, content] : members) {
    // The input files are named by size, which works because the three sizes differ.
    vmr::UniqueFd in(::open(dir.write("in-" + std::to_string(content.size()), content).c_str(), O_RDONLY));
    ASSERT_TRUE(zip.add(name, in.get(), 1'770'000'000));
  }
  // A ZIP archive has its directory of members at the end, so unzip can read it only once the
  // writer has finished.
  ASSERT_TRUE(zip.finish());
  // With -t, unzip unpacks each member and compares its checksum without writing files.
  auto [tested, test_out] = run_command("unzip -t " + archive.string() + " 2>&1");
  EXPECT_EQ(tested, 0) << test_out;
  // -Z1 prints bare names, one per line in archive order, so the comparison covers the order and
  // the UTF-8 name too.
  auto [listed, list_out] = run_command("unzip -Z1 " + archive.string() + " 2>&1");
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(list_out, "Wang-Deep Nets-2021.pdf\n可解释人工智能.pdf\nempty.pdf\n");
}

}  // namespace
}  // namespace vmr::service::testing
