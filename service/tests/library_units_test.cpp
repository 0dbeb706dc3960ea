// The library's building blocks without HTTP: metadata that poppler reads back from a cairo PDF,
// DOI and author parsing, upload-name cleaning, and the glossary translator.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "http/reply.h"
#include "library/names.h"
#include "library/paper.h"
#include "library/pdf_metadata.h"
#include "library/title_translator.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

// Writes a PDF with known details and reads them back through the library. The DOI holds a hyphen
// and a pair of parentheses, so a search that stops at punctuation would cut it to "10.1234/abc".
TEST(PdfMetadata, PopplerReadsBackWhatCairoWrote) {
  TempDir dir;
  std::filesystem::path file =
      dir.write("paper.pdf", make_pdf("Perovskite Solar Cells: Stability and Efficiency",
                                      {"Yuki Tanaka", "Omar Haddad"}, 7, "10.1234/abc-5(6)7", 2018));
  vmr::Result<library::PdfMetadata> metadata = library::read_pdf_metadata(file);
  ASSERT_TRUE(metadata) << metadata.error().message;
  EXPECT_EQ(metadata.value().page_count, 7);
  EXPECT_EQ(metadata.value().title, "Perovskite Solar Cells: Stability and Efficiency");
  EXPECT_EQ(metadata.value().authors, (std::vector<std::string>{"Yuki Tanaka", "Omar Haddad"}));
  EXPECT_EQ(metadata.value().year, 2018);
  EXPECT_EQ(metadata.value().doi, "10.1234/abc-5(6)7");

  // A "%PDF" header alone does not make a document: content that cannot be opened has to come back
  // as an error, just like a path with no file behind it.
  EXPECT_FALSE(library::read_pdf_metadata(dir.write("text.pdf", "%PDF-1.4 nothing else")));
  EXPECT_FALSE(library::read_pdf_metadata(dir.path() / "missing.pdf"));
}

TEST(PdfMetadata, TheCreationDateIsNoPublicationYear) {
  // A paper converted to PDF long after it came out: the creation date says when the file was made.
  std::string content = "BT /F1 12 Tf 72 720 Td (An old paper, converted later.) Tj ET";
  // The references inside the objects go by position in this list: catalog 1, page tree 2, page 3,
  // content stream 4, font 5, info dictionary 6. An object inserted in the middle shifts the later
  // numbers, and the "N 0 R" references and the /Info entry have to move with it.
  std::string pdf = raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R >> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< /CreationDate (D:20190301090000Z) >>"},
      "/Info 6 0 R");
  TempDir dir;
  vmr::Result<library::PdfMetadata> metadata = library::read_pdf_metadata(dir.write("converted.pdf", pdf));
  ASSERT_TRUE(metadata) << metadata.error().message;
  EXPECT_EQ(metadata.value().page_count, 1);
  // The info dictionary holds nothing but the date 2019 and the page text names no year, so a year
  // here could only have come from the creation date.
  EXPECT_FALSE(metadata.value().year);
  EXPECT_FALSE(metadata.value().has_details());  // so the record names no metadata source either
}

TEST(PdfMetadata, PublicationYearsComeFromCopyrightAndPublishedLines) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"Copyright \u00A9 2017 Elsevier Ltd.", 2017},
      {"\u00A9 2020 The Authors", 2020},
      {"(c) 1999 IEEE", 1999},
      {"Published 12 March 2021", 2021},
      {"Published online: March 12, 2022. Accepted 2021", 2022},
      {"Received 3 May 2015; published 2016", 2016},
      {"We trained 2048 models in 2019.", std::nullopt},
      {"\u00A9 1066 Old", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, year] : cases) EXPECT_EQ(library::find_publication_year(text), year) << text;
}

TEST(PdfMetadata, DoisAreFoundWithoutTheSentenceAroundThem) {
  // Punctuation of the sentence is dropped while the DOI's own is kept: the closing parenthesis
  // after 3330701 has no partner inside the DOI and goes, but "(SICI)" and "(199911)" are balanced
  // and stay, as do "<", ">" and ";". "10.12" has no slash and suffix, so it is a version number.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"see doi:10.1038/nature14539.", "10.1038/nature14539"},
      {"(https://doi.org/10.1145/3292500.3330701)", "10.1145/3292500.3330701"},
      {"10.1002/(SICI)1097-4636(199911)47:2<1::AID-JBM1>3.0.CO;2-K, then",
       "10.1002/(SICI)1097-4636(199911)47:2<1::AID-JBM1>3.0.CO;2-K"},
      {"version 10.12 of the tool", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, doi] : cases) EXPECT_EQ(library::find_doi(text), doi) << text;
}

TEST(PdfMetadata, AuthorListsAreSplitAtTheirSeparators) {
  using Names = std::vector<std::string>;
  // Once a semicolon is present, commas belong to the names ("Wang, Lin"). Without one, commas
  // separate the authors, as do "and" and "&" in the next two cases.
  EXPECT_EQ(library::split_authors("Wang, Lin; Garcia, Maria"), (Names{"Wang, Lin", "Garcia, Maria"}));
  EXPECT_EQ(library::split_authors("A. One, B. Two and C. Three"), (Names{"A. One", "B. Two", "C. Three"}));
  EXPECT_EQ(library::split_authors("Ana & Bo"), (Names{"Ana", "Bo"}));
  // Separators with nothing between them give an empty list, not a list of empty names.
  EXPECT_EQ(library::split_authors(" ; "), Names{});
}

TEST(Names, UploadNamesAreCleanedOrRefusedWhenNothingIsLeft) {
  // Both slash styles cut off the directory part, control characters vanish, and an invalid byte
  // turns into U+FFFD (EF BF BD), so two bad bytes give two of them. A name that is empty after
  // this, or is "..", yields nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"report.pdf", "report.pdf"},
      {"  spaced name.pdf  ", "spaced name.pdf"},
      {"dir/sub\\file.pdf", "file.pdf"},
      {"bell\x07.pdf", "bell.pdf"},
      {"bad\xff\xfe.pdf", "bad\xEF\xBF\xBD\xEF\xBF\xBD.pdf"},
      {std::string(300, 'a'), std::string(255, 'a')},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"dir/", std::nullopt},
      {"\x01\x02", std::nullopt},
  };
  for (const auto& [raw, expected] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(library::clean_upload_name(raw), expected);
  }
  // Long Chinese names are cut by characters, not bytes, and keep their extension.
  std::string chinese;
  for (int i = 0; i < 300; ++i) chinese += "论";
  std::optional<std::string> cut = library::clean_upload_name(chinese + ".pdf");
  ASSERT_TRUE(cut);
  // The limit is 255 characters. The extension takes 4 of them, which leaves 251 Chinese
  // characters at 3 bytes each: 757 bytes in total.
  EXPECT_EQ(cut->size(), 251u * 3 + 4);
}

TEST(Names, TypedNamesWithHiddenDirectionOrZeroWidthCharactersOrDotNamesAreRefused) {
  auto group = [](std::string_view name) { return library::check_group_name(name); };
  auto file = [](std::string_view name) { return library::check_file_name(name); };
  // The title check returns an optional string, unlike what the table expects, so its result is
  // flattened here to let the three checks share one function type. A refusal passes through
  // unchanged.
  auto title = [](std::string_view name) {
    http::Outcome<std::optional<std::string>> checked = library::check_chinese_title(name);
    if (!checked) return http::Outcome<std::string>(checked.problem());
    return http::Outcome<std::string>(checked.value().value_or(""));
  };
  struct Case {
    std::function<http::Outcome<std::string>(std::string_view)> check;
    std::string name;
    std::string refusal;  // empty: accepted
  };
  const std::string hidden = "不能包含不可见的方向控制或零宽字符";
  // Refusals start with the name of the field and share the tail in hidden. Surrounding spaces do
  // not save " .. ", while "...pdf" and ".notes" merely begin with dots and pass. Titles may be
  // "..", which file and group names may not.
  const Case cases[] = {
      {file, "invoice\u202Efdp.exe", "文件名" + hidden},  // shows as "invoiceexe.pdf"
      {file, "a\u200Bb.pdf", "文件名" + hidden},
      {file, "\uFEFFpaper.pdf", "文件名" + hidden},
      {file, ".", "文件名不能是 . 或 .."},
      {file, " .. ", "文件名不能是 . 或 .."},
      {file, "...pdf", ""},
      {file, "\u0627\u0644\u0639\u0631\u0628\u064A\u0629.pdf", ""},  // right-to-left script itself is fine
      {group, "\u2066组\u2069", "分组名称" + hidden},
      {group, "a\u200Db", "分组名称" + hidden},
      {group, "..", "分组名称不能是 . 或 .."},
      {group, ".notes", ""},
      {title, "标题\u200F", "中文标题" + hidden},
      {title, "标题\u202A嵌入\u202C", "中文标题" + hidden},
      {title, "..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Outcome<std::string> checked = c.check(c.name);
    // An accepted name is compared as an empty refusal, so one check covers both outcomes and also
    // pins the exact message.
    EXPECT_EQ(checked ? "" : checked.problem().detail, c.refusal);
  }
}

// Uploads are treated more mildly than typed names: the hidden characters are removed instead of
// causing a refusal.
TEST(Names, UploadNamesLoseHiddenDirectionAndZeroWidthCharacters) {
  EXPECT_EQ(library::clean_upload_name("invoice\u202Efdp.pdf"), "invoicefdp.pdf");
  EXPECT_EQ(library::clean_upload_name("\uFEFFa\u200B\u2060b\u2067.pdf"), "ab.pdf");
  // Without its zero-width characters this name is "..", so dot names have to be looked for after
  // the removal, not before.
  EXPECT_EQ(library::clean_upload_name("\u200B.\u200B.\u200B"), std::nullopt);
}

TEST(TitleTranslator, TranslatesPhrasesKeepsUnknownWordsAndReordersConnectives) {
  vmr::Result<library::TitleTranslator> translator = library::TitleTranslator::built_in();
  ASSERT_TRUE(translator) << translator.error().message;
  EXPECT_GT(translator.value().size(), 300u);
  // "of", "in" and "for" swap their sides: "Graph Neural Networks in Drug Discovery" starts with
  // the translation of "Drug Discovery". "State of the Art" is matched as one phrase, so its inner
  // "of" reorders nothing. Unknown words such as "Sensors" keep their spelling, and the leading
  // article "A" disappears.
  const std::pair<const char*, const char*> cases[] = {
      {"Deep Learning", "深度学习"},
      {"A Survey of Deep Learning", "深度学习综述"},
      {"Attention Is All You Need", "注意力是全部你需要"},
      {"BERT: Pre-training of Deep Bidirectional Transformers for Language Understanding",
       "BERT：面向语言理解的深度双向Transformer的预训练"},
      {"Graph Neural Networks in Drug Discovery", "药物发现中的图神经网络"},
      {"On the State of the Art of Perovskites", "关于钙钛矿的最新进展"},
      {"Towards Robust Quantum Sensors", "迈向鲁棒量子Sensors"},
      {"XYZ-42 and Foo", "XYZ-42与Foo"},
      {"", ""},
  };
  for (const auto& [english, chinese] : cases)
    EXPECT_EQ(translator.value().translate(english), chinese) << english;
}

TEST(PaperJson, ListTextIsTheSameJsonAsTheRecords) {
  library::Paper full;
  full.id = 7;
  full.group_id = 3;
  // The strings cover what a JSON writer has to escape or pass through: quotes, backslashes, a
  // control character, and characters of three and four UTF-8 bytes.
  full.filename = "quote \" backslash \\ 论文 \xF0\x9F\x93\x84.pdf";
  full.title = "Title with \x01 control";
  full.title_zh = "中文标题";
  full.authors = {"Lin \"L\" Wang", "Maria"};
  full.year = 2021;
  full.journal = "J";
  full.doi = "10.1/x";
  full.source = "PDF 元数据";
  full.page_count = 3;
  full.size = 12345;
  full.is_favorite = true;
  full.created_at = 1'770'000'000;
  // Sets little more than an id and a name, so the other fields reach both writers with their
  // defaults.
  library::Paper sparse;
  sparse.id = 8;
  sparse.filename = "bad \xff utf8.pdf";
  // Compared with what a reply of the records carries, invalid UTF-8 replaced alike.
  nlohmann::json records = library::to_json(std::vector<library::Paper>{full, sparse});
  // Both texts are parsed again before comparing, so key order and spacing may differ but the
  // values may not.
  EXPECT_EQ(nlohmann::json::parse(library::to_json_text({full, sparse})),
            nlohmann::json::parse(http::to_json_text(records)));
  EXPECT_EQ(library::to_json_text({}), "[]");
}

TEST(TitleTranslator, GlossaryFormatErrorsNameTheLine) {
  EXPECT_EQ(library::TitleTranslator::from_glossary("a\tb\nno tab here\n").error().message,
            "glossary line 2: expected \"english<TAB>chinese\"");
  // Keys are compared without regard to case: "Deep" collides with "deep", and the message quotes
  // the lower-case form. Lines are counted from 1.
  EXPECT_EQ(library::TitleTranslator::from_glossary("deep\t深\nDeep\t深\n").error().message,
            "glossary line 2: \"deep\" appears twice");
  // Comment lines are skipped, and a glossary left with no entries is an error, not an empty
  // translator.
  EXPECT_FALSE(library::TitleTranslator::from_glossary("# only a comment\n"));
}

}  // namespace
}  // namespace vmr::service::testing
