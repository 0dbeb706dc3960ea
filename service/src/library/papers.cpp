/*
 * Carries out the library's operations on papers for one user at a time and turns each failure
 * into an HTTP problem. Listings go through visit, which checks the group, then the list version,
 * then the count, and then hands over the rows, all in one read transaction. Changes run through
 * in_transaction and look the paper or group up by user id inside it, so another user's paper is
 * answered just like one that does not exist. Files follow the records: they are renamed or
 * removed only after the transaction has succeeded, and forget takes an upload back when a rename
 * fails.
 */
#include "library/papers.h"

#include <algorithm>

#include "db/transaction.h"
#include "library/group_store.h"
#include "library/groups.h"
#include "library/in_transaction.h"
#include "library/list_version.h"
#include "library/names.h"
#include "library/paper_store.h"
#include "library/text.h"
#include "membership/plan.h"

namespace vmr::service::library {
namespace {

// Refuses the change (the caller rolls it back) when the user's stored PDFs now take more than the
// plan allows.
http::Outcome<vmr::Ok> within_storage_limit(db::Connection& connection, std::int64_t user_id,
                                            std::int64_t now) {
  // Reads the figure as it stands inside the caller's transaction, so add_storage_used must have
  // run first for the new files to count.
  vmr::Result<std::int64_t> used = storage_used(connection, user_id);
  if (!used) return http::internal_error(used.error(), "reading storage use");
  vmr::Result<membership::UserPlan> plan = membership::plan_of_user(connection, user_id, now);
  if (!plan) return http::internal_error(plan.error(), "reading the membership");
  // Reaching the limit exactly is allowed: with a limit of 100 bytes, 100 in use passes and 101 is
  // refused.
  if (used.value() > plan.value().plan.storage_limit_bytes)
    return http::Problem{413, kStorageFull, {}, false};
  return vmr::Ok{};
}

// Room for a list's records is made at once; lists longer than kMaxReservedRows grow as they go.
constexpr std::int64_t kMaxReservedRows = 100'000;

http::Problem paper_not_found() { return http::Problem{404, kPaperNotFound, {}, false}; }
http::Problem group_not_found() { return http::Problem{404, kGroupNotFound, {}, false}; }

// Separates the two ways a lookup can fail: a database error becomes an internal error, an empty
// result a 404. Callers that go on to change the paper call this inside their transaction, so that
// the record they edit is the current one.
http::Outcome<StoredPaper> owned_paper(db::Connection& connection, std::int64_t user_id, std::int64_t id) {
  vmr::Result<std::optional<StoredPaper>> paper = find_paper(connection, user_id, id);
  if (!paper) return http::internal_error(paper.error(), "looking up a paper");
  if (!paper.value()) return paper_not_found();
  return std::move(*paper.value());
}

// Only tells whether the user has the group; the group itself is not handed back.
http::Outcome<vmr::Ok> owned_group(db::Connection& connection, std::int64_t user_id, std::int64_t id) {
  vmr::Result<std::optional<Group>> group = find_group(connection, user_id, id);
  if (!group) return http::internal_error(group.error(), "looking up a group");
  if (!group.value()) return group_not_found();
  return vmr::Ok{};
}

// Checks every change before any is applied to `paper`.
http::Outcome<vmr::Ok> apply_changes(db::Connection& connection, std::int64_t user_id,
                                     const PaperChanges& changes, Paper& paper) {
  // A request that names no field is refused here, so it never reaches the database as an update
  // that changes nothing.
  if (!changes.filename && !changes.group_id && !changes.title_zh) {
    return http::bad_request("请提供要修改的字段：filename、group_id 或 title_zh");
  }
  // Checked values wait in locals until every check has passed, so a bad title cannot leave a new
  // file name behind in the paper.
  std::optional<std::string> filename;
  if (changes.filename) {
    http::Outcome<std::string> checked = check_file_name(*changes.filename);
    if (!checked) return std::move(checked).problem();
    filename = std::move(checked).value();
  }
  // The outer optional says whether the request names the title at all, the inner one holds the
  // new value. An inner nullopt therefore clears the title, while an outer one leaves it as it is.
  std::optional<std::optional<std::string>> title_zh;
  if (changes.title_zh) {
    http::Outcome<std::optional<std::string>> checked = check_chinese_title(*changes.title_zh);
    if (!checked) return std::move(checked).problem();
    title_zh = std::move(checked).value();
  }
  // The last check that can refuse. Once the group is found nothing below fails, so the paper can
  // be written to from here on.
  if (changes.group_id) {
    if (http::Outcome<vmr::Ok> group = owned_group(connection, user_id, *changes.group_id); !group)
      return group;
    paper.group_id = *changes.group_id;
  }
  if (filename) paper.filename = std::move(*filename);
  if (title_zh) paper.title_zh = std::move(*title_zh);
  return vmr::Ok{};
}

// The text a Chinese title is made from: the PDF's title, else the file name without ".pdf".
std::string title_source(const Paper& paper) {
  // A title of nothing but blanks counts as missing, and the file name is used in its place.
  if (paper.title && !trim(*paper.title).empty()) return *paper.title;
  std::string name = paper.filename;
  // The lower-case copy serves only the comparison, so ".PDF" is cut as well and the rest keeps
  // its case: "Deep_Learning.PDF" ends up as "Deep Learning".
  if (ascii_lower(name).ends_with(".pdf")) name.resize(name.size() - 4);
  // File names stand in for spaces with "_" more often than not.
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

// Copies the name and metadata and leaves the incoming file with `received`, since add still needs
// it for the rename. The id is filled in after the insert, and no Chinese title is set.
Paper record_for(ReceivedPaper& received, std::int64_t group_id, std::int64_t now) {
  const PdfMetadata& metadata = received.metadata;
  Paper paper;
  paper.group_id = group_id;
  paper.filename = received.filename;
  paper.title = metadata.title;
  paper.authors = metadata.authors;
  paper.year = metadata.year;
  paper.doi = metadata.doi;
  paper.journal = metadata.journal;
  // The source is named only when the PDF gave some details; otherwise it stays unset and is
  // stored without a value.
  if (metadata.has_details()) paper.source = kSourcePdfMetadata;
  paper.page_count = metadata.page_count;
  // The size counted while the file was received. It goes into the record, is added to the storage
  // figure and is later subtracted again, so all three agree.
  paper.size = static_cast<std::int64_t>(received.file.size());
  paper.created_at = now;
  return paper;
}

}  // namespace

Papers::Papers(db::Database& database, const common::Clock& clock, const PaperFiles& files,
               const TitleTranslator& translator)
    : database_(database), clock_(clock), files_(files), translator_(translator) {}

// A group the user does not have gives a 404, not an empty list, because visit checks it before
// reading.
http::Outcome<std::vector<Paper>> Papers::in_group(std::int64_t user_id, std::int64_t group_id) {
  std::vector<Paper> papers;
  http::Outcome<vmr::Ok> read =
      visit(user_id, group_id, [&](Paper& paper) { papers.push_back(std::move(paper)); });
  if (!read) return std::move(read).problem();
  return papers;
}

// nullopt selects the favourites; there is no group to check, so a user without any gets an empty
// list.
http::Outcome<std::vector<Paper>> Papers::favorites(std::int64_t user_id) {
  std::vector<Paper> papers;
  http::Outcome<vmr::Ok> read =
      visit(user_id, std::nullopt, [&](Paper& paper) { papers.push_back(std::move(paper)); });
  if (!read) return std::move(read).problem();
  return papers;
}

http::Outcome<PaperListText> Papers::in_group_json(std::int64_t user_id, std::int64_t group_id,
                                                   std::string_view if_none_match) {
  return list_json(user_id, group_id, if_none_match);
}

http::Outcome<PaperListText> Papers::favorites_json(std::int64_t user_id, std::string_view if_none_match) {
  return list_json(user_id, std::nullopt, if_none_match);
}

// Answers a listing as JSON with an ETag, or with the ETag alone when the client's copy is still
// current. The callbacks below plug into visit, which calls check_version first, then make_room,
// then the row visitor.
http::Outcome<PaperListText> Papers::list_json(std::int64_t user_id, std::optional<std::int64_t> group_id,
                                               std::string_view if_none_match) {
  PaperListText answer;
  // Set from inside check_version. visit reports success both when it was stopped early and when
  // it read the rows, so this flag is what tells the two apart.
  bool unchanged = false;
  auto check_version = [&](std::int64_t version) {
    answer.etag = list_etag(user_id, version);
    // An empty header text means the client set no condition, so the list is sent in full. The
    // ETag is filled in before this test and is there in both cases.
    unchanged = !if_none_match.empty() && etag_matches(if_none_match, answer.etag);
    // false makes visit stop before it counts or reads any paper.
    return !unchanged;
  };
  // Only the rows are read while the database is held; writing them as text (most of the time of a
  // large list) happens after it is free for other requests.
  std::vector<Paper> papers;
  auto make_room = [&](std::int64_t rows) {
    // 2,500 rows reserve room for 2,500, while 250,000 reserve only 100,000 and the vector grows
    // for the rest. The figure only saves regrowth; the list is complete either way.
    papers.reserve(static_cast<std::size_t>(std::min<std::int64_t>(rows, kMaxReservedRows)));
  };
  http::Outcome<vmr::Ok> read = visit(
      user_id, group_id, [&](Paper& paper) { papers.push_back(std::move(paper)); }, make_room, check_version);
  if (!read) return std::move(read).problem();
  // When unchanged, no rows were read and `papers` is empty, so writing it out would look like an
  // empty list.
  if (!unchanged) answer.json = to_json_text(papers);
  return answer;
}

// The one reading path behind all listings. An empty `count` or `version` function leaves out its
// step, and no group means the favourites.
http::Outcome<vmr::Ok> Papers::visit(std::int64_t user_id, std::optional<std::int64_t> group_id,
                                     const PaperVisitor& each, const std::function<void(std::int64_t)>& count,
                                     const std::function<bool(std::int64_t)>& version) {
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
    // One transaction holds all the reads below, so the version, the count and the rows describe
    // the same state. Without it a change between two reads could pair an old ETag with new rows.
    // Nothing is written, so it is never committed.
    vmr::Result<db::Transaction> reading =
        db::Transaction::begin(connection, db::Transaction::Mode::deferred);
    if (!reading) return http::internal_error(reading.error(), "listing papers");
    if (group_id) {
      // Comes before the version check, so a group that has been deleted gives a 404 even to a
      // client whose ETag would match.
      if (http::Outcome<vmr::Ok> group = owned_group(connection, user_id, *group_id); !group) return group;
    }
    if (version) {
      vmr::Result<std::int64_t> current = list_version(connection, user_id);
      if (!current) return http::internal_error(current.error(), "reading the list version");
      // Stopping here is a success without rows; the caller has to remember that it asked for it.
      if (!version(current.value())) return vmr::Ok{};
    }
    if (count) {
      vmr::Result<std::int64_t> rows = count_papers(connection, user_id, group_id);
      if (!rows) return http::internal_error(rows.error(), "counting papers");
      count(rows.value());
    }
    // An error part way through comes after some rows were already handed to `each`; callers in
    // this class then return the problem and drop what they gathered.
    vmr::Status read = group_id ? visit_group_papers(connection, user_id, *group_id, each)
                                : visit_favorite_papers(connection, user_id, each);
    if (!read) return http::internal_error(read.error(), "listing papers");
    return vmr::Ok{};
  });
}

// Hands out only the paper; the file key read along with it goes no further.
http::Outcome<Paper> Papers::get(std::int64_t user_id, std::int64_t id) {
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<Paper> {
    http::Outcome<StoredPaper> paper = owned_paper(connection, user_id, id);
    if (!paper) return std::move(paper).problem();
    return std::move(paper.value().paper);
  });
}

// Lookup, checks and write share one transaction, so no other change can come between the record
// read and the one written back. A refused change returns before update_paper runs.
http::Outcome<Paper> Papers::update(std::int64_t user_id, std::int64_t id, const PaperChanges& changes) {
  return in_transaction<Paper>(
      database_, "changing a paper", [&](db::Connection& connection) -> http::Outcome<Paper> {
        http::Outcome<StoredPaper> stored = owned_paper(connection, user_id, id);
        if (!stored) return std::move(stored).problem();
        // Starts from the whole stored record, because update_paper writes every changeable field:
        // those the request does not name keep their stored values.
        Paper paper = std::move(stored.value().paper);
        if (http::Outcome<vmr::Ok> applied = apply_changes(connection, user_id, changes, paper); !applied) {
          return std::move(applied).problem();
        }
        if (vmr::Status saved = update_paper(connection, user_id, paper); !saved) {
          return http::internal_error(saved.error(), "changing a paper");
        }
        return paper;
      });
}

http::Outcome<Paper> Papers::set_favorite(std::int64_t user_id, std::int64_t id, bool favorite) {
  return in_transaction<Paper>(database_, "marking a favourite",
                               [&](db::Connection& connection) -> http::Outcome<Paper> {
                                 http::Outcome<StoredPaper> stored = owned_paper(connection, user_id, id);
                                 if (!stored) return std::move(stored).problem();
                                 Paper paper = std::move(stored.value().paper);
                                 // Sets the mark rather than flipping it, so repeating the request
                                 // gives the same result.
                                 paper.is_favorite = favorite;
                                 if (vmr::Status saved = update_paper(connection, user_id, paper); !saved) {
                                   return http::internal_error(saved.error(), "marking a favourite");
                                 }
                                 return paper;
                               });
}

// Works in two stages: the transaction deletes the row and lowers the storage figure, then the
// file goes and the hook's action runs. What the second stage needs is carried out of the
// transaction in the two variables below.
http::Outcome<vmr::Ok> Papers::remove(std::int64_t user_id, std::int64_t id) {
  std::string file_key;
  AfterPaperRemoval after;
  http::Outcome<vmr::Ok> removed = in_transaction<vmr::Ok>(
      database_, "deleting a paper", [&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
        http::Outcome<StoredPaper> stored = owned_paper(connection, user_id, id);
        if (!stored) return std::move(stored).problem();
        // Has to stay ahead of delete_paper, whose delete would take away the rows the hook reads.
        // Without a hook `after` stays empty.
        if (removal_hook_) {
          vmr::Result<AfterPaperRemoval> hooked = removal_hook_(connection, user_id, {id});
          if (!hooked) return http::internal_error(hooked.error(), "deleting a paper");
          after = std::move(hooked).value();
        }
        if (vmr::Status gone = delete_paper(connection, user_id, id); !gone) {
          return http::internal_error(gone.error(), "deleting a paper");
        }
        // The negative size gives back what add counted: deleting a paper of 4,000 bytes adds
        // -4,000.
        if (vmr::Status freed = add_storage_used(connection, user_id, -stored.value().paper.size); !freed) {
          return http::internal_error(freed.error(), "deleting a paper");
        }
        file_key = stored.value().file_key;
        return vmr::Ok{};
      });
  // The record is gone for good only now; a failure before leaves both record and file in place.
  if (removed) files_.remove(user_id, file_key);
  // The function may be empty, and calling an empty std::function throws, hence the test.
  if (removed && after) after();
  return removed;
}

http::Outcome<Paper> Papers::generate_chinese_title(std::int64_t user_id, std::int64_t id) {
  // Read outside any transaction, and the translator runs before the next one begins, so a slow
  // translation does not hold a transaction open.
  http::Outcome<Paper> paper = get(user_id, id);
  if (!paper) return paper;
  std::string chinese = translator_.translate(title_source(paper.value()));
  // A blank translation is answered with 422 and the stored paper stays as it was.
  if (trim(chinese).empty()) return http::Problem{422, "无法为这篇文献生成中文标题", {}, false};
  // Trimmed before it is cut, so blanks at the ends do not use up the permitted length. The limit
  // is passed as a number of code points, not bytes, as a Chinese character takes several bytes in
  // UTF-8.
  std::string title(first_code_points(trim(chinese), kMaxChineseTitleCharacters));
  return in_transaction<Paper>(database_, "saving a Chinese title",
                               [&](db::Connection& connection) -> http::Outcome<Paper> {
                                 // Read again: the paper may have changed (or gone) while the title was made.
                                 http::Outcome<StoredPaper> stored = owned_paper(connection, user_id, id);
                                 if (!stored) return std::move(stored).problem();
                                 Paper current = std::move(stored.value().paper);
                                 // A title typed meanwhile is the user's choice: it stays.
                                 if (current.title_zh && !trim(*current.title_zh).empty()) return current;
                                 current.title_zh = title;
                                 if (vmr::Status saved = update_paper(connection, user_id, current); !saved) {
                                   return http::internal_error(saved.error(), "saving a Chinese title");
                                 }
                                 return current;
                               });
}

// Stores an upload as a whole: one transaction records all papers and checks the limit, then each
// file gets its final name. Either every file is accepted or the request fails for all of them.
http::Outcome<std::vector<Paper>> Papers::add(std::int64_t user_id, std::int64_t group_id,
                                              std::vector<ReceivedPaper>& received) {
  http::Outcome<std::vector<Paper>> added = in_transaction<std::vector<Paper>>(
      database_, "storing uploaded papers",
      [&](db::Connection& connection) -> http::Outcome<std::vector<Paper>> {
        // Checked in the same transaction as the inserts, so the group cannot disappear between
        // the two.
        if (http::Outcome<vmr::Ok> group = owned_group(connection, user_id, group_id); !group) {
          return std::move(group).problem();
        }
        std::vector<Paper> papers;
        std::int64_t bytes = 0;
        for (ReceivedPaper& file : received) {
          // The record takes the key the incoming file already has, which is how the later rename
          // ends at the name the record gives.
          StoredPaper stored{record_for(file, group_id, clock_.unix_seconds()), file.file.key()};
          vmr::Result<std::int64_t> id = insert_paper(connection, user_id, stored);
          if (!id) return http::internal_error(id.error(), "storing an uploaded paper");
          stored.paper.id = id.value();
          // Added up before the paper is moved into the result on the next line.
          bytes += stored.paper.size;
          papers.push_back(std::move(stored.paper));
        }
        // The total is added once and before the limit is checked: files of 10, 20 and 30 bytes
        // raise the figure by 60, and the check then judges the whole upload.
        if (vmr::Status counted = add_storage_used(connection, user_id, bytes); !counted) {
          return http::internal_error(counted.error(), "storing uploaded papers");
        }
        if (http::Outcome<vmr::Ok> room = within_storage_limit(connection, user_id, clock_.unix_seconds());
            !room) {
          // Returning a problem makes the transaction fail, which takes back the inserted rows and
          // the raised figure together.
          return std::move(room).problem();
        }
        return papers;
      });
  // Without the records (refused, or not committed) the incoming files remove themselves.
  if (!added) return added;
  // Only now do the files take the names the committed records give them; a stop before this is
  // finished by the next start-up.
  for (ReceivedPaper& file : received) {
    // One failed rename undoes the whole upload, including files that already have their final
    // names, so the client never gets an error for an upload that was half stored.
    if (vmr::Status kept = files_.keep(file.file, user_id); !kept) {
      forget(user_id, added.value(), received);
      return http::internal_error(kept.error(), "storing an uploaded paper");
    }
  }
  return added;
}

// Reverses add after its commit, in a transaction of its own. `papers` must carry the ids given by
// the inserts, since the rows are deleted by id.
void Papers::forget(std::int64_t user_id, const std::vector<Paper>& papers,
                    const std::vector<ReceivedPaper>& received) {
  http::Outcome<vmr::Ok> undone = in_transaction<vmr::Ok>(
      database_, "undoing an upload", [&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
        for (const Paper& paper : papers) {
          if (vmr::Status gone = delete_paper(connection, user_id, paper.id); !gone) {
            return http::internal_error(gone.error(), "undoing an upload");
          }
          // Taken off paper by paper, so the sum equals the total that add put on in one step.
          if (vmr::Status freed = add_storage_used(connection, user_id, -paper.size); !freed) {
            return http::internal_error(freed.error(), "undoing an upload");
          }
        }
        return vmr::Ok{};
      });
  // Left in place when the records stay, so that every record keeps its file.
  if (!undone) return;
  // Goes through all received files, renamed or not; for one that never got its final name there
  // is nothing stored to remove, which remove accepts.
  for (const ReceivedPaper& file : received) files_.remove(user_id, file.file.key());
}

http::Outcome<std::int64_t> Papers::storage_used(std::int64_t user_id) {
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<std::int64_t> {
    // The namespace is needed: inside this method the plain name would find the method itself and
    // not the function from the paper store.
    vmr::Result<std::int64_t> used = library::storage_used(connection, user_id);
    if (!used) return http::internal_error(used.error(), "reading storage use");
    return used.value();
  });
}

}  // namespace vmr::service::library
