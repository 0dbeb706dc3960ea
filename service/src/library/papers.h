// The papers of each user: listing, reading, changing, deleting, adding uploaded PDFs, and the
// Chinese title made by the built-in translator. The rules live here and decide the HTTP status of
// every refusal; the API modules only read requests and write answers.
//
// Every operation acts on the caller's own papers and groups only: another user's id is answered
// exactly like an id that does not exist (404), so that ids cannot be probed. The bytes of each
// user's stored PDFs (users.storage_used) change in the same transaction as the records. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "db/database.h"
#include "http/problem.h"
#include "library/paper.h"
#include "library/paper_files.h"
#include "library/paper_removal.h"
#include "library/paper_store.h"
#include "library/pdf_metadata.h"
#include "library/title_translator.h"

namespace vmr::service::library {

inline constexpr const char* kPaperNotFound = "文献不存在";
inline constexpr const char* kStorageFull =
    "云空间已满：本次上传会超出方案的存储上限，请删除部分文献或升级方案";
// What `source` says about metadata read from the PDF itself.
inline constexpr const char* kSourcePdfMetadata = "PDF 元数据";

// Fields to change, as the client sent them; checking them is the operation's job.
struct PaperChanges {
  std::optional<std::string> filename;
  std::optional<std::int64_t> group_id;
  std::optional<std::string> title_zh;  // "" clears the Chinese title
};

// A paper list as JSON text with its entity tag (list_version.h); no text when the client already
// holds this version of the list.
struct PaperListText {
  std::string etag;
  std::optional<std::string> json;
};

// One uploaded PDF, checked and read, ready to be stored.
struct ReceivedPaper {
  IncomingFile file;
  std::string filename;
  PdfMetadata metadata;
};

class Papers {
 public:
  // All references must outlive this object.
  Papers(db::Database& database, const common::Clock& clock, const PaperFiles& files,
         const TitleTranslator& translator);

  // The papers directly in the group, newest first; 404 when the group is not the user's.
  http::Outcome<std::vector<Paper>> in_group(std::int64_t user_id, std::int64_t group_id);
  // The user's favourites, newest first.
  http::Outcome<std::vector<Paper>> favorites(std::int64_t user_id);
  // The same two lists as JSON text (to_json_text) with their tag; without the text when
  // `if_none_match` names the current tag. The rows are read under the database lock and written as
  // text after it is released.
  http::Outcome<PaperListText> in_group_json(std::int64_t user_id, std::int64_t group_id,
                                             std::string_view if_none_match = {});
  http::Outcome<PaperListText> favorites_json(std::int64_t user_id, std::string_view if_none_match = {});
  // 404 when the paper is not the user's.
  http::Outcome<Paper> get(std::int64_t user_id, std::int64_t id);

  // Applies every given change or none: 400 for a bad file name or Chinese title (names.h) or when
  // nothing is given, 404 when the paper or the target group is not the user's.
  http::Outcome<Paper> update(std::int64_t user_id, std::int64_t id, const PaperChanges& changes);
  http::Outcome<Paper> set_favorite(std::int64_t user_id, std::int64_t id, bool favorite);
  // Deletes the record, then its file. 404 when the paper is not the user's.
  http::Outcome<vmr::Ok> remove(std::int64_t user_id, std::int64_t id);
  // Set once at start-up, before any request.
  void set_removal_hook(PaperRemovalHook hook) { removal_hook_ = std::move(hook); }

  // Sets the Chinese title to the translation of the title (of the file name without ".pdf" when the
  // PDF carried none), only when the paper still has none once the translation is ready: a title the
  // user typed is never replaced, and the paper is answered with it. 404 when the paper is not the
  // user's.
  http::Outcome<Paper> generate_chinese_title(std::int64_t user_id, std::int64_t id);

  // Stores the uploaded papers in the group, in order, all or none: the records first, and once they
  // are committed the files under their final names. 404 when the group is not the user's (also when
  // it was deleted while the files arrived).
  http::Outcome<std::vector<Paper>> add(std::int64_t user_id, std::int64_t group_id,
                                        std::vector<ReceivedPaper>& received);

  // The bytes the user's stored PDFs take.
  http::Outcome<std::int64_t> storage_used(std::int64_t user_id);

 private:
  // The papers of the group (404 when it is not the user's), or the favourites when nullopt.
  http::Outcome<PaperListText> list_json(std::int64_t user_id, std::optional<std::int64_t> group_id,
                                         std::string_view if_none_match);
  // Hands each paper of the list to `each`, after giving `count` (when set) the number of papers.
  // `version` (when set) is given the list version first and says whether to read the rows at all.
  http::Outcome<vmr::Ok> visit(std::int64_t user_id, std::optional<std::int64_t> group_id,
                               const PaperVisitor& each, const std::function<void(std::int64_t)>& count = {},
                               const std::function<bool(std::int64_t)>& version = {});

  // Removes the records of an upload whose files could not all be given their names, then the files
  // given one. Failures are logged (in_transaction) and leave records and files as they are.
  void forget(std::int64_t user_id, const std::vector<Paper>& papers,
              const std::vector<ReceivedPaper>& received);

  db::Database& database_;
  PaperRemovalHook removal_hook_;
  const common::Clock& clock_;
  const PaperFiles& files_;
  const TitleTranslator& translator_;
};

}  // namespace vmr::service::library
