// Full-text translation jobs and instant translations on the running service, with the stand-in
// chat-completions server as the configured model: a paper translated block by block into a manifest
// with its images, one active job per paper, stopping, reusing verified blocks after a failed job,
// metering, and every kind of bad input.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/service.h"
#include "chat_stand_in.h"
#include "db/database.h"
#include "library_client.h"
#include "translation/job_store.h"
#include "translation_pdfs.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The service with one configured model (none for the built-in engine only) and a signed-in reader.
class Translating {
 public:
  explicit Translating(const std::string& model)
      : service_{ServiceSetup{true,
                              true,
                              {},
                              [this, model](app::Options& options) {
                                if (model.empty()) return;
                                options.ai.provider.base_url = stand_in_.base_url();
                                options.ai.provider.models.push_back({model, false});
                                // A short base delay keeps the tests quick when a model answer has
                                // to be retried.
                                options.ai.provider.retry_base = 20ms;
                              },
                              nullptr}} {}

  ChatStandIn stand_in_;
  RunningService service_;
  LibraryClient reader_{service_, "reader@example.org"};

  // Returns the new paper's id, which the other helpers need for their paths. at() throws when the
  // answer has no id, so a refused upload ends the test here; a test that expects a refusal calls
  // reader_.upload() itself.
  std::int64_t upload(const std::string& pdf = layout_paper_pdf()) {
    return reader_.upload_pdf(reader_.system_group(), "paper.pdf", pdf).at("id").get<std::int64_t>();
  }
  static std::string base(std::int64_t paper) {
    return "/api/papers/" + std::to_string(paper) + "/translation-document";
  }
  // Uses nothing but the id of the job, so an old copy of the job's JSON still leads to its
  // current state.
  static std::string job_path(std::int64_t paper, const json& job) {
    return base(paper) + "/jobs/" + std::to_string(job.at("id").get<std::int64_t>());
  }
  // Polls the job until it is no longer active.
  json wait(std::int64_t paper, const json& job) {
    // The steady clock does not jump when the system time is changed, so the limit stays 30
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    json current = job;
    while (std::chrono::steady_clock::now() < deadline) {
      current = reader_.get(job_path(paper, job)).body;
      const std::string status = current.value("status", "");
      // These three states count as active. Anything else ends the wait, including an answer
      // without a status, which reads as "". Callers therefore have to check the state they get
      // back.
      if (status != "queued" && status != "processing" && status != "cancelling") return current;
      std::this_thread::sleep_for(50ms);
    }
    // Records the failure without leaving the function, so the caller still receives the last
    // state seen and its own checks run on it.
    ADD_FAILURE() << "job still active: " << current.dump();
    return current;
  }
  double remaining() { return reader_.get("/api/me/usage").body.at("remaining_percent").get<double>(); }
};

// Finds the first block whose field contains the value as a substring, skipping blocks that lack
// the field, and returns nullptr when none matches. The pointer leads into the given manifest, so
// the JSON that holds it must outlive the result.
const json* block_with(const json& manifest, const std::string& field, const std::string& value) {
  for (const json& block : manifest.at("blocks")) {
    if (block.contains(field) && block.at(field).get<std::string>().find(value) != std::string::npos)
      return &block;
  }
  return nullptr;
}

TEST(TranslationJobs, TranslateAPaperIntoADocumentWithItsImages) {
  Translating t("translator");
  const std::int64_t paper = t.upload();
  LibraryAnswer empty = t.reader_.get(Translating::base(paper) + "?mode=ai");
  ASSERT_EQ(empty.status, 200);
  // Before the first job the three slots are present and null, not left out. Comparing the whole
  // body also rules out further fields.
  EXPECT_EQ(empty.body, (json{{"active_job", nullptr}, {"last_ready", nullptr}, {"latest_job", nullptr}}));

  // Starting a job answers 201 while it is still queued. The translation runs in the background,
  // so its outcome is only seen by polling with wait().
  LibraryAnswer started = t.reader_.post(Translating::base(paper), json{{"mode", "ai"}});
  ASSERT_EQ(started.status, 201) << started.body.dump();
  EXPECT_EQ(started.body.at("status"), "queued");
  EXPECT_EQ(started.body.at("mode"), "ai");
  json done = t.wait(paper, started.body);
  ASSERT_EQ(done.at("status"), "ready") << done.dump();
  EXPECT_EQ(done.at("stage"), "done");
  EXPECT_EQ(done.at("target_language"), "zh");
  EXPECT_EQ(done.at("resume_available"), false);

  // Refers into done, as do the block pointers found below, so done must stay unchanged until the
  // end of the test.
  const json& manifest = done.at("manifest");
  EXPECT_EQ(manifest.at("version"), 2);
  EXPECT_EQ(manifest.at("layout_version"), 10);
  // This paper's reference list begins on page 2, and reference text is kept as it is: further
  // down, the entry's text equals its source.
  EXPECT_EQ(manifest.at("stats").at("preserved_from_page"), 2);
  const json* title = block_with(manifest, "role", "article_title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->at("source_text"), "Layout Analysis for Reading Papers");
  EXPECT_NE(title->at("text").get<std::string>().find("译"), std::string::npos);
  const json* authors = block_with(manifest, "role", "authors");
  ASSERT_NE(authors, nullptr);
  EXPECT_EQ(authors->at("text"), "Lin Wang, Maria Garcia");
  const json* reference = block_with(manifest, "source_text", "[1] A. Author");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->at("text"), reference->at("source_text"));
  EXPECT_EQ(reference->at("role"), "references");

  // The figure's image, and nothing outside the job's own files.
  const json* figure = block_with(manifest, "role", "figure");
  ASSERT_NE(figure, nullptr);
  const std::string assets = Translating::job_path(paper, done) + "/assets/";
  httplib::Client client = t.service_.client();
  httplib::Headers auth{{"Authorization", "Bearer " + t.reader_.token()}};
  httplib::Result image = client.Get(assets + figure->at("asset").get<std::string>(), auth);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
  // A PNG file starts with the byte 0x89 followed by the letters PNG, so the letters are at
  // offsets 1 to 3.
  EXPECT_EQ(image->body.substr(1, 3), "PNG");
  // Encoded slashes and dots try to climb out of the asset directory, the first name towards the
  // database file. "p9-fig9.png" has a valid form but belongs to no image of this paper. Either
  // status will do, since a name may be refused for its form or simply not be found.
  for (const char* name :
       {"..%2F..%2Fvellumora.db", "..%2Fp1-fig1.png", "p9-fig9.png", "x.png%3F", "%2E%2E"}) {
    httplib::Result refused = client.Get(assets + name, auth);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->status == 404 || refused->status == 400) << name << ": " << refused->status;
  }

  // Another reader sees none of it.
  LibraryClient other(t.service_, "other@example.org");
  // The answer is 404 and not 403, so another reader cannot even learn that the job exists.
  EXPECT_EQ(other.get(Translating::job_path(paper, done)).status, 404);
  EXPECT_EQ(other.post_empty(Translating::job_path(paper, done) + "/cancel").status, 404);
  EXPECT_EQ(other.get(Translating::base(paper)).status, 404);
  httplib::Result stolen = client.Get(assets + figure->at("asset").get<std::string>(),
                                      httplib::Headers{{"Authorization", "Bearer " + other.token()}});
  ASSERT_TRUE(stolen);
  EXPECT_EQ(stolen->status, 404);

  json state = t.reader_.get(Translating::base(paper)).body;
  EXPECT_EQ(state.at("active_job"), nullptr);
  EXPECT_EQ(state.at("last_ready").at("id"), done.at("id"));
  // The paper's state carries the job without its manifest; the whole document comes from the
  // job's own path, as wait() fetched it above.
  EXPECT_FALSE(state.at("last_ready").contains("manifest"));
  EXPECT_LT(t.remaining(), 100.0) << "the job is metered";
}

TEST(TranslationJobs, OneActiveJobPerPaperAndStoppingRefundsTheRest) {
  // The job has to remain active through the requests below, which a model that answers at once
  // would not ensure.
  Translating t("slow-translator");
  const std::int64_t paper = t.upload();
  LibraryAnswer started = t.reader_.post(Translating::base(paper), json{{"mode", "ai"}});
  ASSERT_EQ(started.status, 201);
  LibraryAnswer again = t.reader_.post(Translating::base(paper), json{{"mode", "ai"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.detail(), "这篇论文已有进行中的翻译任务");
  // An unknown mode gives 400 even while a job is active, so the request is checked before the
  // conflict with the running job.
  EXPECT_EQ(t.reader_.post(Translating::base(paper), json{{"mode", "fast"}}).status, 400);

  // Let it translate a block or two, then stop it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Until the stage is "translating" no block has gone to the model, and a stop would leave
  // nothing to charge. The deadline keeps a job that never gets there from hanging the test.
  while (t.reader_.get(Translating::job_path(paper, started.body)).body.value("stage", "") != "translating" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(800ms);
  LibraryAnswer stopped = t.reader_.post_empty(Translating::job_path(paper, started.body) + "/cancel");
  ASSERT_EQ(stopped.status, 200);
  const std::string status = stopped.body.at("status");
  // Stopping need not take effect at once, so the answer may still say "cancelling". wait() treats
  // that as active and goes on to the final state.
  EXPECT_TRUE(status == "cancelling" || status == "cancelled") << status;
  json ended = t.wait(paper, started.body);
  EXPECT_EQ(ended.at("status"), "cancelled");
  EXPECT_FALSE(ended.contains("manifest"));
  EXPECT_EQ(ended.at("resume_available"), true);
  // The test relies on the newest ledger entry coming first. A charge is a negative delta, so it
  // is negated: -100 gives 100, which just meets the minimum.
  json ledger = t.reader_.get("/api/membership/ledger").body.at("items").at(0);
  EXPECT_EQ(ledger.at("kind"), "settle");
  EXPECT_GE(-ledger.at("units_delta").get<std::int64_t>(), 100) << "the blocks it translated are charged";
  EXPECT_GT(t.remaining(), 99.0) << "the rest of the hold came back";
  // Stopping a job that ended changes nothing.
  EXPECT_EQ(t.reader_.post_empty(Translating::job_path(paper, started.body) + "/cancel").body.at("status"),
            "cancelled");
}

TEST(TranslationJobs, AFailedJobKeepsItsVerifiedBlocksForTheNextOne) {
  Translating t("flaky-translator");
  const std::int64_t paper = t.upload();
  // The answer to the start goes straight into wait(). Had the start been refused, the missing id
  // would throw in job_path().
  json first = t.wait(paper, t.reader_.post(Translating::base(paper), json{{"mode", "ai"}}).body);
  EXPECT_EQ(first.at("status"), "failed");
  EXPECT_EQ(first.at("error"), "部分段落译文不完整，已停止翻译");
  EXPECT_FALSE(first.contains("manifest"));
  json state = t.reader_.get(Translating::base(paper)).body;
  EXPECT_EQ(state.at("last_ready"), nullptr);
  // A failed job offers no document, yet it can be resumed, because the blocks verified before the
  // failure were kept.
  EXPECT_EQ(state.at("latest_job").at("resume_available"), true);

  json second = t.wait(paper, t.reader_.post(Translating::base(paper), json{{"mode", "ai"}}).body);
  ASSERT_EQ(second.at("status"), "ready") << second.dump();
  // Two blocks were verified before the first job failed. The second job takes them over and
  // translates only what is left.
  EXPECT_EQ(second.at("reused_blocks"), 2);
  EXPECT_EQ(t.reader_.get(Translating::base(paper)).body.at("last_ready").at("id"), second.at("id"));

  // The finished translation spent them: translating again starts afresh.
  json third = t.wait(paper, t.reader_.post(Translating::base(paper), json{{"mode", "ai"}}).body);
  ASSERT_EQ(third.at("status"), "ready") << third.dump();
  EXPECT_EQ(third.at("reused_blocks"), 0);
}

TEST(TranslationJobs, AJobCutByARestartIsInterruptedAndDoesNotBlockTheNext) {
  Translating t("translator");
  const std::int64_t paper = t.upload();
  // Opens a second handle on the running service's own database file, so that the test can write
  // records behind its back.
  vmr::Result<std::unique_ptr<db::Database>> database =
      db::Database::open(t.service_.data_dir() / app::kDatabaseFileName);
  ASSERT_TRUE(database);
  // What a process that stopped mid-job leaves behind: an active job and one verified block.
  vmr::Result<std::optional<translation::JobRecord>> left =
      database.value()->with_connection([&](db::Connection& connection) {
        return translation::create_job(connection, t.reader_.user_id(), paper, "ai", 1);
      });
  // Two things can go wrong: the result is an error when the database call fails, and the optional
  // inside it is empty when no job was created.
  ASSERT_TRUE(left && left.value());
  // A verified block is stored under its reader, paper, target language and the hash of its source
  // text. The text hashed here has to match the title extracted from the PDF exactly, or the later
  // job would not find the saved translation.
  ASSERT_TRUE(translation::save_verified(*database.value(), t.reader_.user_id(), paper, "zh",
                                         translation::source_hash("Layout Analysis for Reading Papers"),
                                         "阅读论文的版面分析", 1));
  // The record alone makes the paper busy, although nothing is working on that job.
  EXPECT_EQ(t.reader_.post(Translating::base(paper), json{{"mode", "ai"}}).status, 409);

  // What the next start of the service does.
  ASSERT_EQ(translation::interrupt_active_jobs(*database.value(), 2).value(), 1);
  json state = t.reader_.get(Translating::base(paper)).body;
  EXPECT_EQ(state.at("active_job"), nullptr);
  EXPECT_EQ(state.at("latest_job").at("status"), "interrupted");
  EXPECT_EQ(state.at("latest_job").at("resume_available"), true);

  json next = t.wait(paper, t.reader_.post(Translating::base(paper), json{{"mode", "ai"}}).body);
  ASSERT_EQ(next.at("status"), "ready");
  EXPECT_EQ(next.at("reused_blocks"), 1);
  EXPECT_EQ(block_with(next.at("manifest"), "role", "article_title")->at("text"), "阅读论文的版面分析");
}

TEST(TranslationJobs, BadPapersAndAnswersFailClearly) {
  struct Case {
    const char* model;
    std::string pdf;
    const char* error;
    bool charged;  // the model answered (badly) before the job failed
  };
  // The first two models do answer, but their translations do not pass as complete, so the reader
  // pays for the attempts. The third PDF keeps only its first 200 bytes, padded with 400 spaces,
  // so it fails before the model is asked and costs nothing.
  const Case cases[] = {
      {"empty", layout_paper_pdf(), "部分段落译文不完整，已停止翻译", true},
      {"half-translator", layout_paper_pdf(), "部分段落译文不完整，已停止翻译", true},
      {"translator", long_paper_pdf(0).substr(0, 200) + std::string(400, ' '), "PDF 文件已损坏，无法翻译",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // Each case gets a service and reader of its own, so the remaining allowance starts from 100
    // percent every time.
    Translating t(c.model);
    LibraryAnswer uploaded = t.reader_.upload(t.reader_.system_group(), {{"paper.pdf", c.pdf}});
    if (uploaded.status != 201 || !uploaded.body.is_array()) continue;  // refused at upload already
    const std::int64_t paper = uploaded.body.at(0).at("id").get<std::int64_t>();
    json ended = t.wait(paper, t.reader_.post(Translating::base(paper), json{{"mode", "ai"}}).body);
    EXPECT_EQ(ended.at("status"), "failed");
    EXPECT_EQ(ended.at("error"), c.error);
    // What the model was asked is charged, the rest of the hold comes back.
    EXPECT_EQ(t.remaining() < 100.0, c.charged);
    // Together with the check above, a charged case must end between 99 and 100 percent, and an
    // uncharged one at the full 100.
    EXPECT_GT(t.remaining(), 99.0);
  }
}

TEST(TranslationJobs, BuiltInEngineOnlyRefusesClearly) {
  Translating t("");
  const std::int64_t paper = t.upload();
  LibraryAnswer refused = t.reader_.post(Translating::base(paper), json{{"mode", "ai"}});
  // The refusal comes before a job is created, so latest_job below is still null.
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.detail(), "全文翻译需要先配置翻译模型");
  EXPECT_EQ(t.reader_.get(Translating::base(paper)).body.at("latest_job"), nullptr) << "nothing half-saved";
  LibraryAnswer ai =
      t.reader_.post("/api/translate-text", json{{"text", "A whole sentence here."}, {"mode", "ai"}});
  EXPECT_EQ(ai.status, 409);

  // Words and short phrases still get glossary glosses, both ways; never the phrase handed back.
  struct Gloss {
    const char* text;
    int status;
    const char* translation;
  };
  // Capitals and a closing full stop do not prevent a match, as "Machine learning." shows. The
  // empty translation of "zzqx" is never compared, because the body is checked only for status
  // 200.
  for (const Gloss& g :
       {Gloss{"neural network", 200, "神经网络"}, Gloss{"Machine learning.", 200, "机器学习"},
        Gloss{"神经网络", 200, "neural network"}, Gloss{"zzqx", 422, ""}}) {
    LibraryAnswer machine =
        t.reader_.post("/api/translate-text", json{{"text", g.text}, {"mode", "machine"}});
    EXPECT_EQ(machine.status, g.status) << g.text;
    if (g.status == 200) {
      EXPECT_EQ(machine.body, (json{{"mode", "machine"}, {"text", g.translation}})) << g.text;
    }
  }
}

TEST(TranslationJobs, InstantTranslation) {
  Translating t("translator");
  LibraryAnswer ai = t.reader_.post("/api/translate-text",
                                    json{{"text", "The model reads 12 pages in 3 seconds."}, {"mode", "ai"}});
  ASSERT_EQ(ai.status, 200) << ai.body.dump();
  EXPECT_EQ(ai.body.at("mode"), "ai");
  EXPECT_NE(ai.body.at("text").get<std::string>().find("译"), std::string::npos);
  // One short text costs 100 units, settled as a single entry at the top of the ledger.
  json charge = t.reader_.get("/api/membership/ledger").body.at("items").at(0);
  EXPECT_EQ(charge.at("kind"), "settle");
  EXPECT_EQ(charge.at("units_delta"), -100);
  LibraryAnswer machine =
      t.reader_.post("/api/translate-text", json{{"text", "neural network"}, {"mode", "machine"}});
  ASSERT_EQ(machine.status, 200);
  EXPECT_EQ(machine.body.at("mode"), "machine");

  struct Bad {
    json body;
    int status;
  };
  // The 400 characters are refused in machine mode, which takes only words and short phrases,
  // while 5001 are too many for ai mode. The last text alone is 1,048,576 bytes, so the request
  // exceeds one mebibyte and is refused for its size with 413, not with the 400 that its length
  // would earn.
  const Bad bad[] = {
      {json{{"text", "   "}, {"mode", "ai"}}, 400},
      {json{{"text", std::string(5001, 'a')}, {"mode", "ai"}}, 400},
      {json{{"text", std::string(400, 'a')}, {"mode", "machine"}}, 400},
      {json{{"text", "word"}, {"mode", "human"}}, 400},
      {json{{"mode", "ai"}}, 400},
      {json{{"text", std::string(1024 * 1024, 'a')}, {"mode", "ai"}}, 413},
  };
  for (const Bad& b : bad) {
    // The message is cut to 60 characters, since one of the bodies is over a million long.
    EXPECT_EQ(t.reader_.post("/api/translate-text", b.body).status, b.status) << b.body.dump().substr(0, 60);
  }
}

}  // namespace
}  // namespace vmr::service::testing
