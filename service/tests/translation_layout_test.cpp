// The layout analysis behind full-text translation, run by the PDF probe on cairo-made papers, and
// the pure checks around it: text patterns, the coverage check of translated blocks, image names.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "library/pdf_probe.h"
#include "library_client.h"
#include "translation/coverage.h"
#include "translation/jobs.h"
#include "translation/layout.h"
#include "translation/text_patterns.h"
#include "translation_pdfs.h"

namespace vmr::service::testing {
namespace {

using translation::Layout;
using translation::LayoutBlock;

// Runs the PDF probe as a separate process on generated papers and checks the blocks, images and
// warnings it reports, then tests the pure functions that support translation. For the layout
// tests, a PDF is written to a temporary directory, the probe's JSON answer is turned back into a
// layout, and blocks are looked up in it by a part of their text. These lookups return pointers
// into the layout, whose block order is the reading order, so positions can be compared. The
// remaining tests call the functions directly with tables of inputs and need neither a file nor a
// process.
struct Analysed {
  std::string state;
  Layout layout;
};

// Writes the PDF, creates the directory for the images and passes it to the probe with --layout,
// allowing 30 seconds. When the probe gives no answer, the failure is recorded and an empty result
// returned, whose blank state then fails the caller's own check. The images stay in dir, so the
// caller can read them while that directory exists.
Analysed analyse(const TempDir& dir, const std::string& pdf) {
  const std::filesystem::path file = dir.write("paper.pdf", pdf);
  std::filesystem::create_directories(dir.path() / "images");
  vmr::Result<std::string> answer = library::run_probe_process(
      pdf_budget(), file, std::chrono::steady_clock::now() + std::chrono::seconds(30),
      std::vector<std::string>{"--layout", (dir.path() / "images").string()}, 64 * 1024 * 1024);
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
  if (!answer) return {};
  nlohmann::json value = nlohmann::json::parse(answer.value());
  Analysed analysed{value.at("state").get<std::string>(), {}};
  // The layout is optional in the answer, whereas the state is required; without a layout the
  // default one stays in place.
  if (value.contains("layout")) {
    std::optional<Layout> layout = translation::layout_from_json(value["layout"]);
    EXPECT_TRUE(layout.has_value());
    if (layout) analysed.layout = std::move(*layout);
  }
  return analysed;
}

// Returns the first match in reading order, so a text that occurs in several blocks finds the
// earliest. The pointer is valid as long as the layout is, and nullptr means that no block has the
// text.
const LayoutBlock* find_block(const Layout& layout, const std::string& text_part) {
  for (const LayoutBlock& block : layout.blocks) {
    if (block.text.find(text_part) != std::string::npos) return &block;
  }
  return nullptr;
}

// Subtracts addresses within the block vector, so the pointer must come from this very layout and
// must not be null.
std::ptrdiff_t index_of(const Layout& layout, const LayoutBlock* block) {
  return block - layout.blocks.data();
}

TEST(TranslationLayout, FindsTheStructureOfAPaper) {
  TempDir dir;
  Analysed analysed = analyse(dir, layout_paper_pdf());
  ASSERT_EQ(analysed.state, "read");
  const Layout& layout = analysed.layout;
  ASSERT_FALSE(layout.blocks.empty());
  EXPECT_EQ(layout.pages, 4);

  const LayoutBlock& title = layout.blocks.front();
  EXPECT_EQ(title.role, "article_title");
  EXPECT_EQ(title.type, "heading");
  EXPECT_EQ(title.text, "Layout Analysis for Reading Papers");

  struct Expected {
    const char* text;
    const char* role;
    const char* type;
    int level;
    bool translate;
    int page;
  };
  // Headings take their level from their number, 1 for "1" and 2 for "2.1", and other text has
  // level 0. Authors, affiliation and references are not to be translated. "References" is a
  // heading by type but has the references role, and the list goes on to page 4, beyond the
  // rotated page 3.
  const Expected expected[] = {
      {"Lin Wang, Maria Garcia", "authors", "text", 0, false, 1},
      {"Department of Physics", "publication_metadata", "text", 0, false, 1},
      {"Keywords: layout", "keywords", "text", 0, true, 1},
      {"1 Introduction", "heading", "heading", 1, true, 1},
      {"2.1 Data sets", "heading", "heading", 2, true, 1},
      {"Figure 1: Accuracy", "caption", "text", 0, true, 2},
      {"Table 1: Accuracy", "caption", "text", 0, true, 2},
      {"References", "references", "heading", 1, false, 2},
      {"[1] A. Author", "references", "text", 0, false, 2},
      {"[3] C. Author", "references", "text", 0, false, 4},
  };
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.text);
    const LayoutBlock* block = find_block(layout, want.text);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->role, want.role);
    EXPECT_EQ(block->type, want.type);
    EXPECT_EQ(block->level, want.level);
    EXPECT_EQ(block->translate, want.translate);
    EXPECT_EQ(block->page, want.page);
  }

  // Reading order: the whole left column before the right one.
  const LayoutBlock* left = find_block(layout, "The left column starts the story 1");
  const LayoutBlock* left_end = find_block(layout, "The left column starts the story 12");
  const LayoutBlock* right = find_block(layout, "The right column goes on 1");
  ASSERT_TRUE(left && left_end && right);
  EXPECT_EQ(left, left_end) << "one paragraph per column";
  // The two headings were proved present by the loop above, which leaves the test when one is
  // missing, so index_of() gets no null pointer here.
  EXPECT_LT(index_of(layout, find_block(layout, "1 Introduction")), index_of(layout, left));
  EXPECT_LT(index_of(layout, left), index_of(layout, find_block(layout, "2.1 Data sets")));
  EXPECT_LT(index_of(layout, find_block(layout, "2.1 Data sets")), index_of(layout, right));

  // The figure above its caption and the table below its caption, both as images.
  for (const char* label : {"Figure 1", "Table 1"}) {
    SCOPED_TRACE(label);
    const LayoutBlock* caption = find_block(layout, std::string(label) + ":");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->figure_label, label);
    const LayoutBlock* image = nullptr;
    for (const LayoutBlock& block : layout.blocks) {
      // A caption names its image by the id of the image's block, so the pair is found through
      // that link and not by position.
      if (block.id == caption->caption_for) image = &block;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->figure_label, label);
    EXPECT_EQ(image->role, std::string(label) == "Table 1" ? "table" : "figure");
    EXPECT_FALSE(image->translate);
    EXPECT_GT(image->width, 100);
    EXPECT_GT(image->height, 20);
    // The asset is a bare file name inside the image directory that was given to the probe.
    std::ifstream png(dir.path() / "images" / image->asset, std::ios::binary);
    std::string magic(8, '\0');
    png.read(magic.data(), 8);
    // These eight bytes are the PNG signature. If the file is missing or too short, the buffer
    // keeps zero bytes and the comparison fails.
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
  }
  EXPECT_EQ(find_block(layout, "Method 1"), nullptr) << "table cells stay in the table's image";

  const LayoutBlock* equation = find_block(layout, "E = m c^2");
  ASSERT_NE(equation, nullptr);
  EXPECT_EQ(equation->role, "equation");
  EXPECT_EQ(equation->equation_label, "(1)");
  EXPECT_FALSE(equation->asset.empty());
  EXPECT_GT(equation->width_em, 2);
  EXPECT_LT(equation->width_em, 15) << "the number is not part of the formula's image";

  // Stops the test when there is no value, because dereferencing an empty optional is undefined.
  // Page 2 is also where the table above expects the "References" heading.
  ASSERT_TRUE(layout.preserved_from_page.has_value());
  EXPECT_EQ(*layout.preserved_from_page, 2);
  // Text from the rotated page must not turn up as a block; a warning that names page 3 takes its
  // place.
  EXPECT_EQ(find_block(layout, "sideways"), nullptr);
  EXPECT_NE(std::find(layout.warnings.begin(), layout.warnings.end(),
                      "第 3 页采用旋转版式，无法可靠定位正文和图片；请将该页转正后重新生成。"),
            layout.warnings.end());
  EXPECT_NE(std::find(layout.warnings.begin(), layout.warnings.end(),
                      "第 2 页的表格区域已按原排版保留，表内内容未翻译。"),
            layout.warnings.end());
}

TEST(TranslationLayout, TellsUnreadableFilesApart) {
  TempDir dir;
  // The file has a PDF header but nothing valid after it. The probe still has to answer properly
  // and say so in the state, since analyse() treats a missing answer as a failure.
  EXPECT_EQ(analyse(dir, "%PDF-1.7\nthis is not a PDF at all").state, "unreadable");
}

TEST(TranslationPatterns, RecogniseLines) {
  using namespace translation;
  struct Caption {
    const char* text;
    const char* label;
    bool table;
  };
  // Labels are brought to one form: "Fig. 3." becomes "Figure 3" and "TABLE IV" becomes "Table
  // IV", with the Roman number kept. A label with no text after it, such as "Table 1", counts as a
  // caption too.
  for (const Caption& c :
       {Caption{"Figure 2: Results", "Figure 2", false}, Caption{"Fig. 3. A plot", "Figure 3", false},
        Caption{"TABLE IV Scores", "Table IV", true}, Caption{"Table 1", "Table 1", true},
        Caption{"图 3 实验结果", "图 3", false}, Caption{"表 2：数据", "表 2", true}}) {
    std::optional<CaptionStart> start = caption_start(c.text);
    ASSERT_TRUE(start.has_value()) << c.text;
    EXPECT_EQ(start->label, c.label);
    EXPECT_EQ(start->table, c.table) << c.text;
  }
  // Beginning with the word is not enough; without a number after it the line is ordinary text.
  EXPECT_FALSE(caption_start("Figures show that it works").has_value());
  EXPECT_FALSE(caption_start("Tables turned").has_value());

  struct Depth {
    const char* text;
    int depth;
  };
  // The depth is the count of number parts, so "3.2.1." gives 3 and its closing dot adds nothing,
  // while a Roman number gives 1. The number must come first, yet that alone does not suffice: "10
  // mg of water was added" gives 0.
  for (const Depth& d : {Depth{"1 Introduction", 1}, Depth{"2.1 Data sets", 2}, Depth{"3.2.1. Details", 3},
                         Depth{"IV. RESULTS", 1}, Depth{"2 引言", 1}, Depth{"The 2 methods", 0},
                         Depth{"10 mg of water was added", 0}}) {
    EXPECT_EQ(heading_number_depth(d.text), d.depth) << d.text;
  }
  for (const char* text : {"References", "REFERENCES", "7. References", "参考文献", "Bibliography"}) {
    EXPECT_TRUE(is_references_heading(text)) << text;
  }
  // The heading has to be the whole line, apart from a leading number, so a sentence that begins
  // with the word is no match.
  EXPECT_FALSE(is_references_heading("References to earlier work show"));
  // An equation number counts only at the end of the line; anywhere else the result is an empty
  // string.
  EXPECT_EQ(equation_number("E = mc^2 (3)"), "(3)");
  EXPECT_EQ(equation_number("as shown in (3) above"), "");
  EXPECT_TRUE(has_math("α + β"));
  EXPECT_FALSE(has_math("plain words"));
}

TEST(TranslationCoverage, KeepsOnlyWholeTranslations) {
  using translation::Target;
  const std::string sentence =
      "The method improves the accuracy of the model by 12 percent on 2019 data, as Table 3 shows clearly.";
  struct Case {
    std::string source;
    std::string translation;
    Target target;
    bool covered;
  };
  // The source holds the numbers 12, 2019 and 3, and the accepted translation keeps all of them.
  // The long one without digits is refused although its length would do. Blank, cut short, copied
  // or still English text fails as well, and a formula must keep its dollar signs: "$x^2$" passes
  // where "x^2" does not.
  const Case cases[] = {
      {sentence, "该方法在 2019 年的数据上将模型的准确率提高了 12 个百分点，如表 3 所示，效果十分明显。",
       Target::chinese, true},
      {sentence, "", Target::chinese, false},
      {sentence, "  \n", Target::chinese, false},
      {sentence, sentence, Target::chinese, false},
      {sentence, "该方法提高了", Target::chinese, false},
      {sentence, "The method is better.", Target::chinese, false},
      {sentence, "该方法在数据上将模型的准确率提高了很多个百分点，如表所示，效果十分明显，非常明显。",
       Target::chinese, false},
      {"The value $x^2$ grows.", "数值 $x^2$ 增长。", Target::chinese, true},
      {"The value $x^2$ grows.", "数值 x^2 增长。", Target::chinese, false},
      {"本文提出了一种新的方法。", "This paper proposes a new method.", Target::english, true},
      {"本文提出了一种新的方法。", "本文提出了一种新的方法。", Target::english, false},
  };
  for (const Case& c : cases) {
    // coverage_problem() returns a problem or nothing, so an empty optional means that the
    // translation is accepted.
    EXPECT_EQ(!translation::coverage_problem(c.source, c.translation, c.target).has_value(), c.covered)
        << c.translation;
  }
  // The target is the other language of the pair. The main language decides, so a few English
  // words do not make a Chinese text English.
  EXPECT_EQ(translation::target_for_source("An English paper"), Target::chinese);
  EXPECT_EQ(translation::target_for_source("一篇中文论文，其中只有少量 English words"), Target::english);
}

TEST(TranslationAssets, NamesStayInTheJobsDirectory) {
  for (const char* name : {"p3-fig1.png", "p10-table2.png", "p1-eq4.png"}) {
    EXPECT_TRUE(translation::is_asset_name(name)) << name;
  }
  // Refused are path separators of both kinds, plain or percent-encoded, characters with a meaning
  // in a URL, spaces, other extensions and a name that is nothing but the extension.
  for (const char* name : {"../secret.png", "..%2Fsecret.png", "a/b.png", "p1.jpg", ".png", "p1 fig.png",
                           "p1?x=1.png", "p1#a.png", "p1\\x.png"}) {
    EXPECT_FALSE(translation::is_asset_name(name)) << name;
  }
}

}  // namespace
}  // namespace vmr::service::testing
