/*
 * Checks the compiled-in manifest and its installation on disk. The manifest is compared byte for
 * byte with a fixture, then parsed with libxml2 to check its identity and internal references. The
 * installation tests point a fake platform at a temporary home directory, arrange what already
 * exists there, call install_word_addin and inspect both its answer and the files left behind.
 */
#include "commands/word_addin/word_addin.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "build_settings.h"
#include "commands/common/test_support.h"

namespace vmr::word_addin {
namespace {

namespace fs = std::filesystem;
using test_support::FakePlatform;
using test_support::names_in;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

constexpr const char* kOfficeNs = "http://schemas.microsoft.com/office/appforoffice/1.1";
constexpr const char* kBasicTypesNs = "http://schemas.microsoft.com/office/officeappbasictypes/1.0";
constexpr const char* kOverridesNs = "http://schemas.microsoft.com/office/taskpaneappversionoverrides";
constexpr const char* kSchemaInstanceNs = "http://www.w3.org/2001/XMLSchema-instance";

// The fixture is written out by hand for the default build settings; another configured origin or
// id is put in its place so the comparison stays byte for byte.
std::string expected_manifest() {
  // The fixture is found through this source file's own path, so the source tree must still be
  // there when the test runs.
  std::string text =
      read_bytes(fs::path(__FILE__).parent_path() / "testdata" / "vellumora-word-addin.default.xml");
  const auto replace_all = [&text](std::string_view from, std::string_view to) {
    // The search resumes after the inserted text. Otherwise a replacement containing the searched
    // text would match again without end, as when the configured origin equals the default one.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  };
  replace_all("http://127.0.0.1:8000", settings::kServiceOrigin);
  replace_all("f266ec0e-16ad-4cc8-bc40-611ae52400dd", settings::kWordAddinId);
  return text;
}

TEST(WordAddinManifest, IsExactlyTheOfficeManifestForTheBuildSettings) {
  const std::string expected = expected_manifest();
  ASSERT_FALSE(expected.empty()) << "fixture missing";
  EXPECT_EQ(std::string(compiled_manifest()), expected);
  EXPECT_EQ(manifest_file_name(), std::string(settings::kWordAddinId) + ".vellumora-word-addin.xml");
}

// Lets unique_ptr release the document when an assertion leaves the test early.
struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// A missing attribute and an empty one both give an empty string. Without `ns` only an attribute
// in no namespace is found, so a prefixed one such as xsi:type needs its namespace passed. libxml2
// allocates the value, hence the copy and the xmlFree.
std::string attribute(xmlNode* node, const char* name, const char* ns = nullptr) {
  xmlChar* value = ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(node, BAD_CAST name);
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Compares the namespace URI rather than the prefix, which a document may choose freely. An
// element without a namespace never matches.
bool in_ns(xmlNode* node, const char* ns) {
  return node->ns && std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

// Collects every resid used and every resource id declared below `node`.
void collect_resource_ids(xmlNode* node, std::set<std::string>& used, std::set<std::string>& declared) {
  // Siblings are walked by the loop and children by recursion; a null `node` (no children) does
  // nothing.
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (std::string resid = attribute(n, "resid"); !resid.empty()) used.insert(resid);
    // An element of this namespace counts as a declaration only with a non-empty DefaultValue, so
    // one that merely groups others adds no id.
    if (in_ns(n, kBasicTypesNs) && !attribute(n, "DefaultValue").empty()) declared.insert(attribute(n, "id"));
    collect_resource_ids(n->children, used, declared);
  }
}

TEST(WordAddinManifest, ParsesAsATaskPaneAddInWhoseResourceReferencesResolve) {
  const std::string_view manifest = compiled_manifest();
  // The nodes used below belong to `doc` and are valid only while it lives. XML_PARSE_NONET keeps
  // the parser off the network.
  const std::unique_ptr<xmlDoc, XmlDocFree> doc(
      xmlReadMemory(manifest.data(), static_cast<int>(manifest.size()), "manifest.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR));
  ASSERT_NE(doc, nullptr);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "OfficeApp");
  EXPECT_TRUE(in_ns(root, kOfficeNs));
  EXPECT_EQ(attribute(root, "type", kSchemaInstanceNs), "TaskPaneApp");

  std::string id;
  xmlNode* overrides = nullptr;
  // Looks at direct children of the root only, so an element of the same name deeper down is not
  // picked up.
  for (xmlNode* n = root->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(n->name);
    if (name == "Id") {
      xmlChar* content = xmlNodeGetContent(n);
      id = reinterpret_cast<const char*>(content);
      xmlFree(content);
    }
    if (name == "VersionOverrides") overrides = n;
  }
  EXPECT_EQ(id, settings::kWordAddinId);
  ASSERT_NE(overrides, nullptr);
  EXPECT_TRUE(in_ns(overrides, kOverridesNs));
  EXPECT_EQ(attribute(overrides, "type", kSchemaInstanceNs), "VersionOverridesV1_0");

  std::set<std::string> used;
  std::set<std::string> declared;
  collect_resource_ids(overrides->children, used, declared);
  // The fixed count keeps the next check from passing on two empty sets; it has to change when the
  // manifest gains or loses a distinct resource.
  EXPECT_EQ(used.size(), 11u);
  EXPECT_EQ(used, declared) << "every reference resolves and every resource is used";
}

// The constructor only computes paths and creates nothing below the home directory, so each test
// decides how much of Word's folder tree exists.
class WordAddinInstallTest : public ::testing::Test {
 protected:
  WordAddinInstallTest() {
    platform.home = home.path();
    container = home.path() / "Library" / "Containers" / "com.microsoft.Word";
    folder = container / "Data" / "Documents" / "wef";
    manifest_path = folder / manifest_file_name();
  }

  TempDir home;
  FakePlatform platform;
  fs::path container;
  fs::path folder;
  fs::path manifest_path;
  const std::string manifest = std::string(compiled_manifest());
};

TEST_F(WordAddinInstallTest, RefusesPlainlyWhenWordWasNeverStartedAndCreatesNothing) {
  auto result = install_word_addin(platform, manifest);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "未检测到 Microsoft Word，请先安装并打开一次 Word。");
  EXPECT_TRUE(names_in(home.path()).empty());
}

TEST_F(WordAddinInstallTest, PassesAHomeDirectoryFailureOnUnwrapped) {
  // The home directory is asked for before anything on disk is looked at, so its error arrives
  // without the permission advice added to later failures.
  platform.home = Error{"no home"};
  auto result = install_word_addin(platform, manifest);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "no home");
}

TEST_F(WordAddinInstallTest, CreatesTheSideLoadFolderThenReportsCurrentOnTheSecondRun) {
  // Only the container exists here; the side-load folder below it is left for the installer to
  // make.
  fs::create_directories(container);
  auto first = install_word_addin(platform, manifest);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first.value(), "installed");
  EXPECT_EQ(read_bytes(manifest_path), manifest);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{manifest_file_name()}) << "no temporary file left";

  auto second = install_word_addin(platform, manifest);
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(second.value(), "current");
}

TEST_F(WordAddinInstallTest, ReplacesAnOlderManifest) {
  fs::create_directories(folder);
  // Differing bytes are enough to trigger a replacement, since the installer compares whole
  // contents and no version.
  write_bytes(manifest_path, "<OfficeApp>older</OfficeApp>\n");
  auto result = install_word_addin(platform, manifest);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), "installed");
  EXPECT_EQ(read_bytes(manifest_path), manifest);
}

TEST_F(WordAddinInstallTest, WrapsFileSystemFailuresWithTheSystemText) {
  // Must match the name replace_manifest builds. The process id agrees because the installer runs
  // in this process, so a directory put at this name blocks the write.
  const std::string temporary = "." + manifest_file_name() + "." + std::to_string(::getpid()) + ".tmp";
  const struct {
    const char* label;
    std::function<void()> arrange;
    int err;
  } cases[] = {
      // Permission bits do not stop root, so the failures come from what stands in the way.
      {"side-load folder is a file",
       [&] {
         // Only the parent is created as a directory, leaving the folder's own name free for an
         // ordinary file.
         fs::create_directories(folder.parent_path());
         write_bytes(folder, "");
       },
       ENOTDIR},
      {"temporary file cannot be created", [&] { fs::create_directories(folder / temporary); }, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts each case from an empty container, so the obstacle of one case cannot cause the
    // failure of the next.
    fs::remove_all(container);
    fs::create_directories(container);
    c.arrange();

    auto result = install_word_addin(platform, manifest);
    ASSERT_FALSE(result.ok());
    const std::string& message = result.error().message;
    const std::string before = "无法安装 Word 插件：";
    const std::string after =
        "。如果曾拒绝系统权限，请在“系统设置 → 隐私与安全性 → App 数据”中允许 Vellumora 访问 Microsoft "
        "Word。";
    EXPECT_TRUE(message.starts_with(before)) << message;
    EXPECT_TRUE(message.ends_with(after)) << message;
    // The system's own text must survive between the two wrapping parts, which tells the two cases
    // apart.
    EXPECT_NE(message.find(std::strerror(c.err)), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(manifest_path));
  }
}

}  // namespace
}  // namespace vmr::word_addin
