// Papers over HTTP: uploads (metadata read back, validation, the size limit), reading and changing
// records, favourites, deletion with its file, storage accounting, Chinese titles, and that nobody
// reaches another user's groups or papers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "library/upload_receiver.h"
#include "library_client.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;

// These tests upload PDFs to a running service and follow each paper through its record, its
// stored file and the user's storage count. Most act through the fixture's signed-in user and
// check refusals by comparing the state before and after. Two work at a different level: one
// streams an oversized body with upload_of_size(), the other feeds UploadReceiver directly with a
// small limit. The last test repeats the requests as a second user.
class PapersTest : public ::testing::Test {
 protected:
  // `suffix` selects a sub-resource of the paper, such as "/favorite" or "/title-zh/generate".
  std::string paper_path(const json& paper, const std::string& suffix = "") const {
    return "/api/papers/" + std::to_string(paper.at("id").get<int>()) + suffix;
  }
  json list(std::int64_t group) const {
    return ana_.get("/api/groups/" + std::to_string(group) + "/papers").body;
  }

  // Declaration order is initialisation order: the client registers on the service, and inbox_ is
  // then asked for through the client.
  RunningService service_{ServiceSetup{false, true, {}, {}, {}}};
  LibraryClient ana_{service_, "ana@example.com"};
  std::int64_t inbox_ = ana_.system_group();
  std::string pdf_ = make_pdf();
};

TEST_F(PapersTest, UploadReadsThePdfsMetadataAndStoresItUnderAGeneratedName) {
  // The second PDF has no authors and one page, which covers absent metadata in the same request.
  LibraryAnswer added =
      ana_.upload(inbox_, {{"attention.pdf", pdf_}, {"second.pdf", make_pdf("Second", {}, 1)}});
  ASSERT_EQ(added.status, 201) << added.detail();
  // Fatal, because both entries are indexed below. The answer lists the papers in the order they
  // were sent.
  ASSERT_EQ(added.body.size(), 2u);
  json paper = added.body[0];
  EXPECT_EQ(paper.at("filename"), "attention.pdf");
  EXPECT_EQ(paper.at("title"), "Attention Mechanisms for Neural Machine Translation");
  EXPECT_EQ(paper.at("authors"), (json{"Lin Wang", "Maria Garcia"}));
  EXPECT_EQ(paper.at("year"), 2021);
  EXPECT_EQ(paper.at("doi"), "10.5555/test.2021.0042");
  EXPECT_EQ(paper.at("page_count"), 3);
  // The size is the exact byte count of the upload; the storage count below adds up these sizes.
  EXPECT_EQ(paper.at("size"), pdf_.size());
  EXPECT_EQ(paper.at("source"), "PDF 元数据");
  EXPECT_EQ(paper.at("group_id"), inbox_);
  EXPECT_EQ(paper.at("is_favorite"), false);
  EXPECT_TRUE(paper.at("title_zh").is_null());
  EXPECT_EQ(added.body[1].at("filename"), "second.pdf");
  EXPECT_EQ(added.body[1].at("page_count"), 1);
  // Absent authors are null, not an empty array.
  EXPECT_TRUE(added.body[1].at("authors").is_null());

  // The upload's answer and a later GET must give the same record, field for field.
  EXPECT_EQ(ana_.get(paper_path(paper)).body, paper);
  EXPECT_EQ(list(inbox_), (json{added.body[1], added.body[0]}));  // newest first
  std::vector<std::string> files = stored_files(service_, ana_.user_id());
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files)
    EXPECT_TRUE(std::regex_match(file, std::regex("[0-9a-f]{32}\\.pdf"))) << file;
  // The storage count must be the sum of both sizes.
  EXPECT_EQ(stored_bytes(service_, ana_.user_id()),
            added.body[0].at("size").get<std::int64_t>() + added.body[1].at("size").get<std::int64_t>());
  EXPECT_EQ(ana_.groups()[std::to_string(inbox_)].at("paper_count"), 2);
}

TEST_F(PapersTest, RefusedUploadsStoreNothing) {
  // One paper exists beforehand, so the checks at the end also show that refusals leave earlier
  // uploads alone.
  ana_.upload_pdf(inbox_, "kept.pdf", pdf_);
  json before = list(inbox_);
  std::int64_t bytes_before = stored_bytes(service_, ana_.user_id());
  struct Case {
    const char* name;
    std::vector<UploadFile> files;
    int status;
    std::string detail;
  };
  // "fake.pdf" lacks the PDF signature, while "broken.pdf" has it and fails when it is read, hence
  // the different messages. One bad file refuses the whole request, so good.pdf must not be stored
  // either. A file sent under another field name counts as no file.
  const Case cases[] = {
      {"text renamed .pdf", {{"fake.pdf", "plain text, not a PDF"}}, 400, "「fake.pdf」不是 PDF 文件"},
      {"empty file", {{"empty.pdf", ""}}, 400, "「empty.pdf」是空文件"},
      {"PDF signature only",
       {{"broken.pdf", "%PDF-1.7\n garbage"}},
       400,
       "「broken.pdf」不是有效的 PDF 文件，无法读取"},
      {"no file name", {{"", pdf_}}, 400, "上传的文件缺少文件名"},
      {"good file with a bad one",
       {{"good.pdf", pdf_}, {"bad.pdf", "nope"}},
       400,
       "「bad.pdf」不是 PDF 文件"},
      {"no files field", {{"x.pdf", pdf_, "other"}}, 400, "请选择要上传的 PDF 文件（表单字段 files）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryAnswer refused = ana_.upload(inbox_, c.files);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.detail(), c.detail);
  }
  // The bytes are a valid PDF; the request is refused for its content type alone.
  LibraryAnswer not_multipart =
      ana_.post_text("/api/groups/" + std::to_string(inbox_) + "/papers", pdf_, "application/pdf");
  EXPECT_EQ(not_multipart.status, 415);
  EXPECT_EQ(not_multipart.detail(), "请以 multipart/form-data 上传文件（字段 files）");
  EXPECT_EQ(list(inbox_), before);
  // Just kept.pdf: the good.pdf that was sent along with a bad file left nothing on disk.
  EXPECT_EQ(stored_files(service_, ana_.user_id()).size(), 1u);
  EXPECT_EQ(stored_bytes(service_, ana_.user_id()), bytes_before);
}

TEST_F(PapersTest, UploadNamesAreCleanedNeverUsedAsPaths) {
  struct Case {
    std::string sent;
    std::string stored;
  };
  // The first literal is split because a \x escape takes in every hex digit that follows, and "b"
  // is one. Its control character is dropped and its tab becomes a space. Both slashes and
  // backslashes end a directory part, so the last component remains. The long name is cut to 251 +
  // 4 = 255 characters, keeping ".pdf"; a rename to an overlong name is refused instead.
  const Case cases[] = {
      {"a\x01"
       "b\tc.pdf",
       "ab c.pdf"},
      {"../../etc/passwd.pdf", "passwd.pdf"},
      {"C:\\Users\\ana\\论文.pdf", "论文.pdf"},
      {std::string(1000, 'n') + ".pdf", std::string(251, 'n') + ".pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ana_.upload_pdf(inbox_, c.sent, pdf_).value("filename", ""), c.stored);
  }
  // 32 hex digits plus ".pdf" make 36, whatever name was sent.
  for (const std::string& file : stored_files(service_, ana_.user_id())) EXPECT_EQ(file.size(), 36u);
}

// Sends one file of `size` bytes as a multipart body produced on the fly.
httplib::Result upload_of_size(const RunningService& service, const std::string& token, std::int64_t group,
                               std::size_t size) {
  // Ends with "%PDF-", the first five bytes of the file itself, so the content has the signature
  // and is judged by its size.
  const std::string head =
      "--XyZ\r\nContent-Disposition: form-data; name=\"files\"; filename=\"big.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n%PDF-";
  const std::string tail = "\r\n--XyZ--\r\n";
  // Five bytes of the file are already in `head`, so `size` must be at least 5. This total is
  // announced as the Content-Length and must match what the callback produces.
  const std::size_t total = head.size() + (size - 5) + tail.size();
  httplib::Client client = service.client();
  // Allows a minute for each direction, as the body is over 100 MiB.
  client.set_write_timeout(60, 0);
  client.set_read_timeout(60, 0);
  return client.Post(("/api/groups/" + std::to_string(group) + "/papers").c_str(),
                     {{"Authorization", "Bearer " + token}}, total,
                     [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                       // Gives at most 64 KiB per call, so the whole body never sits in memory.
                       // The client calls again with the next offset until `total` is reached.
                       std::size_t end = std::min(total, offset + std::min<std::size_t>(length, 1 << 16));
                       std::size_t body_end = total - tail.size();
                       std::string chunk;
                       // A chunk may span the head, the filler and the tail, so each pass copies
                       // up to the next border. The head is 111 bytes long: the first chunk of
                       // 65536 takes those and then 65425 zeros. The last chunk ends with the 11
                       // bytes of the tail.
                       for (std::size_t at = offset; at < end;) {
                         std::size_t n = 0;
                         if (at < head.size()) {
                           n = std::min(end, head.size()) - at;
                           chunk.append(head, at, n);
                         } else if (at < body_end) {
                           n = std::min(end, body_end) - at;
                           // The filler is the character '0', which can't be mistaken for the
                           // boundary.
                           chunk.append(n, '0');
                         } else {
                           n = end - at;
                           // `at - body_end` is the position within the tail, so a tail split over
                           // two chunks continues where it stopped.
                           chunk.append(tail, at - body_end, n);
                         }
                         at += n;
                       }
                       sink.write(chunk.data(), chunk.size());
                       return true;
                     },
                     "multipart/form-data; boundary=XyZ");
}

TEST_F(PapersTest, AFileOverOneHundredMebibytesIsRefusedWith413AndNothingStored) {
  // One byte over the limit for a single file. The message names big.pdf, so the refusal comes
  // after the part's header was read.
  auto refused = upload_of_size(service_, ana_.token(), inbox_, library::kMaxUploadBytes + 1);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_EQ(json::parse(refused->body).at("detail"), "「big.pdf」超过单个文件 100MB 的上限");
  EXPECT_TRUE(list(inbox_).empty());
  EXPECT_TRUE(stored_files(service_, ana_.user_id()).empty());
  EXPECT_EQ(stored_bytes(service_, ana_.user_id()), 0);

  // A body that announces more than the route takes is refused before it is read.
  std::string response = raw_exchange(
      service_.port(), "POST /api/groups/" + std::to_string(inbox_) +
                           "/papers HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + ana_.token() +
                           "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
                           "Content-Length: 209715200\r\n\r\n--XyZ\r\n");
  // The request announces 209715200 bytes (200 MiB) but sends just the first boundary line. An
  // answer can therefore only come if the service doesn't wait for the rest.
  EXPECT_EQ(raw_status(response), 413) << response.substr(0, 300);
  // The announced body is never read, so the connection can't carry another request: what followed
  // would be taken for the rest of that body.
  EXPECT_NE(response.find("Connection: close"), std::string::npos);
  // The service must still answer others after both refusals.
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

TEST(UploadReceiver, TheSizeLimitIsExact) {
  TempDir dir;
  library::PaperFiles files(dir.path());
  // A small limit passed to the receiver tests the exact border without large bodies.
  constexpr std::uint64_t kLimit = 4096;
  std::string pdf = make_pdf("Limit", {}, 1);
  library::PdfProbe probe(pdf_budget());
  // A new receiver for each size, since one receiver stands for one upload.
  for (std::uint64_t size : {kLimit, kLimit + 1}) {
    library::UploadReceiver receiver(files, probe, 1, kLimit);
    ASSERT_TRUE(receiver.start_part("files", "limit.pdf"));
    // The signature plus spaces gives exactly `size` bytes: 5 + 4091 = 4096 at the limit.
    std::string content = "%PDF-" + std::string(size - 5, ' ');
    // Split into two calls, so the limit has to apply to the running total and not to a single
    // piece.
    ASSERT_TRUE(receiver.receive(std::string_view(content).substr(0, 100)));
    ASSERT_TRUE(receiver.receive(std::string_view(content).substr(100)));
    // receive() succeeds even for the oversized content; the refusal comes from finish().
    http::Outcome<std::vector<library::ReceivedPaper>> received = receiver.finish();
    ASSERT_FALSE(received);
    // At the limit the file is taken in (and found unreadable); one byte more is refused as too large.
    EXPECT_EQ(received.problem().status, size == kLimit ? 400 : 413) << received.problem().detail;
  }
  // With the limit set to the PDF's own size, a readable file of exactly the limit is accepted.
  library::UploadReceiver receiver(files, probe, 1, pdf.size());
  ASSERT_TRUE(receiver.start_part("files", "fits.pdf") && receiver.receive(pdf));
  EXPECT_TRUE(receiver.finish());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "1"));  // nothing kept: no record was stored
}

TEST_F(PapersTest, PatchChangesNameGroupAndChineseTitleAllOrNothing) {
  json paper = ana_.upload_pdf(inbox_, "a.pdf", pdf_);
  std::int64_t other = ana_.create_group("其他");

  // Blanks around a new name are trimmed, as with group names.
  EXPECT_EQ(ana_.patch(paper_path(paper), {{"filename", "  新名字.pdf "}}).body.at("filename"), "新名字.pdf");
  EXPECT_EQ(ana_.patch(paper_path(paper), {{"title_zh", "注意力机制"}}).body.at("title_zh"), "注意力机制");
  LibraryAnswer moved = ana_.patch(paper_path(paper), {{"group_id", other}});
  EXPECT_EQ(moved.body.at("group_id"), other);
  EXPECT_TRUE(list(inbox_).empty());
  EXPECT_EQ(list(other).size(), 1u);
  // Null clears the title, while a field left out stays as it is.
  EXPECT_TRUE(ana_.patch(paper_path(paper), {{"title_zh", nullptr}}).body.at("title_zh").is_null());

  struct Case {
    json body;
    int status;
    std::string detail;
  };
  // 256 and 1025 are each one over their limit. U+202E reverses the reading direction without
  // being visible. The last case joins a valid name with a group that doesn't exist: the name must
  // not be saved when the group fails.
  const Case cases[] = {
      {{{"filename", "a/b.pdf"}}, 400, "文件名不能包含 / 或 \\"},
      {{{"filename", "  "}}, 400, "请输入新的文件名"},
      {{{"filename", std::string(256, 'x')}}, 400, "文件名不能超过 255 个字符"},
      {{{"filename", "a\x07.pdf"}}, 400, "文件名不能包含换行或控制字符"},
      {{{"title_zh", std::string(1025, 'x')}}, 400, "中文标题不能超过 1024 个字符"},
      {{{"title_zh", "标题\u202E"}}, 400, "中文标题不能包含不可见的方向控制或零宽字符"},
      {{{"filename", ".."}}, 400, "文件名不能是 . 或 .."},
      {json::object(), 400, "请提供要修改的字段：filename、group_id 或 title_zh"},
      {{{"filename", "good.pdf"}, {"group_id", 999999}}, 404, "分组不存在"},
  };
  json before = ana_.get(paper_path(paper)).body;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    LibraryAnswer refused = ana_.patch(paper_path(paper), c.body);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.detail(), c.detail);
  }
  // Comparing the whole record shows that no refused request changed even part of it.
  EXPECT_EQ(ana_.get(paper_path(paper)).body, before);
}

TEST_F(PapersTest, FavouritesListsOnlyMarkedPapersNewestFirst) {
  json first = ana_.upload_pdf(inbox_, "1.pdf", pdf_);
  json second = ana_.upload_pdf(inbox_, "2.pdf", pdf_);
  ana_.upload_pdf(inbox_, "3.pdf", pdf_);
  // No favourites gives an empty array, not null or an error.
  EXPECT_EQ(ana_.get("/api/library/favorites").body, json::array());
  for (const json& paper : {first, second}) {
    LibraryAnswer marked = ana_.patch(paper_path(paper, "/favorite"), {{"is_favorite", true}});
    EXPECT_EQ(marked.body.at("is_favorite"), true);
  }
  json favorites = ana_.get("/api/library/favorites").body;
  ASSERT_EQ(favorites.size(), 2u);
  EXPECT_EQ(favorites[0].at("id"), second.at("id"));
  EXPECT_EQ(favorites[1].at("id"), first.at("id"));
  ana_.patch(paper_path(second, "/favorite"), {{"is_favorite", false}});
  EXPECT_EQ(ana_.get("/api/library/favorites").body.size(), 1u);
  // The flag must be a JSON boolean; a string or a missing field is refused.
  EXPECT_EQ(ana_.patch(paper_path(first, "/favorite"), {{"is_favorite", "yes"}}).status, 400);
  EXPECT_EQ(ana_.patch(paper_path(first, "/favorite"), json::object()).status, 400);
}

TEST_F(PapersTest, DeletingAPaperRemovesItsFileAndFreesItsStorage) {
  json first = ana_.upload_pdf(inbox_, "1.pdf", pdf_);
  // A different PDF, so that the storage check below can tell which paper's size was given back.
  json second = ana_.upload_pdf(inbox_, "2.pdf", make_pdf("Other", {"X"}, 5));
  std::int64_t both = first.at("size").get<std::int64_t>() + second.at("size").get<std::int64_t>();
  EXPECT_EQ(stored_bytes(service_, ana_.user_id()), both);

  EXPECT_EQ(ana_.del(paper_path(first)).status, 204);
  EXPECT_EQ(ana_.get(paper_path(first)).status, 404);
  // The second delete finds nothing. The storage check below comes after it, so it also shows that
  // the size isn't subtracted twice.
  EXPECT_EQ(ana_.del(paper_path(first)).status, 404);
  EXPECT_EQ(stored_files(service_, ana_.user_id()).size(), 1u);
  EXPECT_EQ(stored_bytes(service_, ana_.user_id()), second.at("size").get<std::int64_t>());
  EXPECT_EQ(list(inbox_).size(), 1u);
}

TEST_F(PapersTest, ChineseTitleIsMadeFromTheTitleOrElseTheFileName) {
  json titled = ana_.upload_pdf(inbox_, "x.pdf", pdf_);
  LibraryAnswer generated = ana_.post_empty(paper_path(titled, "/title-zh/generate"));
  ASSERT_EQ(generated.status, 200) << generated.detail();
  EXPECT_EQ(generated.body.at("title_zh"), "面向神经机器翻译的注意力机制");
  // Generating fills title_zh and leaves the original title alone.
  EXPECT_EQ(generated.body.at("title"), titled.at("title"));
  EXPECT_EQ(ana_.get(paper_path(titled)).body.at("title_zh"), "面向神经机器翻译的注意力机制");

  // An empty title in the PDF is stored as null, so the Chinese title is made from the file name.
  json untitled = ana_.upload_pdf(inbox_, "deep_learning_survey.pdf", make_pdf("", {}, 1));
  EXPECT_TRUE(untitled.at("title").is_null());
  EXPECT_EQ(ana_.post_empty(paper_path(untitled, "/title-zh/generate")).body.at("title_zh"), "深度学习综述");
}

TEST_F(PapersTest, AGeneratedChineseTitleNeverReplacesATypedOne) {
  json paper = ana_.upload_pdf(inbox_, "x.pdf", pdf_);
  // The list's background generation reaches the paper after the user typed its title.
  ASSERT_EQ(ana_.patch(paper_path(paper), {{"title_zh", "我输入的标题"}}).status, 200);
  LibraryAnswer generated = ana_.post_empty(paper_path(paper, "/title-zh/generate"));
  // A title that is already there is no error: the answer is 200 with the typed title.
  ASSERT_EQ(generated.status, 200) << generated.detail();
  EXPECT_EQ(generated.body.at("title_zh"), "我输入的标题");
  EXPECT_EQ(ana_.get(paper_path(paper)).body.at("title_zh"), "我输入的标题");
}

TEST_F(PapersTest, AnotherUsersGroupsAndPapersAre404ForEveryVerb) {
  std::int64_t group = ana_.create_group("Ana 的分组");
  // A nested group, so that the move of Bo's group is also tried against a target below the top
  // level.
  std::int64_t child = ana_.create_group("子分组", group);
  json paper = ana_.upload_pdf(group, "ana.pdf", pdf_);
  // Marked so that a change by Bo to the flag would show in paper_before, and so that Ana's
  // favourite could show up in Bo's list.
  ana_.patch(paper_path(paper, "/favorite"), {{"is_favorite", true}});
  json groups_before = ana_.get("/api/groups").body;
  json paper_before = ana_.get(paper_path(paper)).body;

  LibraryClient bo(service_, "bo@example.com");
  std::int64_t bo_group = bo.create_group("Bo 的分组");
  // Bo needs a group and a paper of his own for the cases where just the target belongs to Ana.
  json bo_paper = bo.upload_pdf(bo_group, "bo.pdf", pdf_);
  std::string g = "/api/groups/" + std::to_string(group);
  std::string p = paper_path(paper);

  struct Case {
    std::string what;
    LibraryAnswer answer;
  };
  // Every request is sent while this array is being built, from top to bottom; the loop below
  // merely checks the answers. The deletes come after other requests for the same group or paper,
  // so those requests meet records that still exist.
  const Case cases[] = {
      {"list papers", bo.get(g + "/papers")},
      {"upload", bo.upload(group, {{"x.pdf", pdf_}})},
      {"rename group", bo.patch(g, {{"name", "x"}})},
      {"move group", bo.patch(g + "/move", {{"parent_id", nullptr}, {"position", 0}})},
      {"move own group under it", bo.patch("/api/groups/" + std::to_string(bo_group) + "/move",
                                           {{"parent_id", child}, {"position", 0}})},
      {"create under it", bo.post("/api/groups", {{"name", "x"}, {"parent_id", group}})},
      {"delete group", bo.del(g)},
      {"get paper", bo.get(p)},
      {"patch paper", bo.patch(p, {{"filename", "x.pdf"}})},
      {"move own paper into it", bo.patch(paper_path(bo_paper), {{"group_id", group}})},
      {"favourite", bo.patch(p + "/favorite", {{"is_favorite", false}})},
      {"generate title", bo.post_empty(p + "/title-zh/generate")},
      {"delete paper", bo.del(p)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 404 and not 403: to Bo, Ana's ids look just like ids that don't exist.
    EXPECT_EQ(c.answer.status, 404) << c.answer.detail();
  }
  EXPECT_EQ(bo.get("/api/library/favorites").body, json::array());
  // Compared after all of Bo's requests, so a request that answered 404 but still changed
  // something would be caught.
  EXPECT_EQ(ana_.get("/api/groups").body, groups_before);
  EXPECT_EQ(ana_.get(paper_path(paper)).body, paper_before);
  EXPECT_EQ(stored_files(service_, ana_.user_id()).size(), 1u);

  // Ids that cannot exist, and callers who are not signed in.
  EXPECT_EQ(ana_.get("/api/papers/0").status, 404);
  // An id that isn't a number is treated as an unknown paper, not as a bad request.
  EXPECT_EQ(ana_.get("/api/papers/abc").status, 404);
  EXPECT_EQ(service_.client().Get("/api/groups")->status, 401);
  // The paper exists, yet the missing sign-in decides the answer: 401, not 404.
  EXPECT_EQ(service_.client().Get(p.c_str())->status, 401);
}

}  // namespace
}  // namespace vmr::service::testing
