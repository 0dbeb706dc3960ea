/*
 * Brings a paper's text into the index and reads it back. ensure returns the recorded state or, if
 * there is none, runs the probe process, parses its JSON and stores the result in one transaction.
 * reading_, its mutex and its condition variable keep two threads from reading the same paper at
 * once. passages and search take no user id and do not start a reading, so ensure has to succeed
 * for the user first.
 */
#include "ai/paper_texts.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "db/transaction.h"
#include "library/paper_store.h"
#include "library/papers.h"

namespace vmr::service::ai {
namespace {

// A 300-page paper is a few megabytes of text as JSON.
constexpr std::size_t kMaxTextAnswerBytes = 64 * 1024 * 1024;

}  // namespace

PageTexts page_texts_from_json(const std::string& answer) {
  PageTexts texts;
  // With exceptions turned off, malformed JSON comes back as a discarded value, which is treated
  // as an unreadable file.
  nlohmann::json value = nlohmann::json::parse(answer, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return texts;
  std::string state = value.value("state", "");
  if (state == "locked") texts.state = PageTexts::State::locked;
  // A locked file leaves here with its state set and no pages; an unknown state leaves as
  // unreadable.
  if (state != "read") return texts;
  auto pages = value.find("pages");
  if (pages == value.end() || !pages->is_array()) return texts;
  for (const nlohmann::json& page : *pages) {
    // One bad entry voids the whole answer: skipping it would shift the numbers of the pages after
    // it.
    if (!page.is_string()) return PageTexts{};
    texts.pages.push_back(page.get<std::string>());
  }
  // Set last, so that "read" is reported only once each page has been accepted.
  texts.state = PageTexts::State::read;
  return texts;
}

http::Outcome<TextStatus> PaperTexts::ensure(std::int64_t user_id, std::int64_t paper_id) {
  struct Lookup {
    TextStatus status;
    std::string file_key;
  };
  http::Outcome<Lookup> lookup =
      database_.with_connection([&](db::Connection& connection) -> http::Outcome<Lookup> {
        vmr::Result<std::optional<library::StoredPaper>> found =
            library::find_paper(connection, user_id, paper_id);
        if (!found) return http::internal_error(found.error(), "looking up a paper");
        if (!found.value()) return http::Problem{404, library::kPaperNotFound, {}, false};
        vmr::Result<TextStatus> status = text_status(connection, paper_id);
        if (!status) return http::internal_error(status.error(), "reading a paper's text state");
        return Lookup{status.value(), found.value()->file_key};
      });
  if (!lookup) return std::move(lookup).problem();
  // Any recorded state is final here, including no_text, so a scan is not sent through the probe
  // again with each question.
  if (lookup.value().status.state != TextState::missing) return lookup.value().status;
  {
    std::unique_lock lock(reading_mutex_);
    if (reading_.contains(paper_id)) {
      // One condition variable serves all papers, so a waiter may be woken by another paper's end
      // and checks for its own id.
      reading_done_.wait(lock, [&] { return !reading_.contains(paper_id); });
      lock.unlock();
      // The waiter starts over instead of assuming success: if the other reading stored nothing,
      // the state is still missing and this call reads the paper itself. The mutex is released
      // first because the repeated call may lock it again.
      return ensure(user_id, paper_id);
    }
    reading_.insert(paper_id);
  }
  // Takes the id out of reading_ on every way out of the function, errors and exceptions included;
  // a leftover id would block later callers forever. It runs after the return value is built, so
  // waiters wake up when the text is already committed.
  struct Reading {
    PaperTexts& texts;
    std::int64_t paper_id;
    ~Reading() {
      {
        std::lock_guard lock(texts.reading_mutex_);
        texts.reading_.erase(paper_id);
      }
      texts.reading_done_.notify_all();
    }
  } reading{*this, paper_id};

  // A steady clock keeps the time limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + budget_.time;
  vmr::Result<std::string> answer = library::run_probe_process(
      budget_, files_.path_of(user_id, lookup.value().file_key), deadline, true, kMaxTextAnswerBytes);
  // When the probe fails, this stays at its default, unreadable, and is stored below like any
  // other outcome.
  PageTexts texts;
  if (answer) {
    texts = page_texts_from_json(answer.value());
  } else {
    std::cerr << "reading the text of paper " << paper_id << ": " << answer.error().message << "\n";
  }
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<TextStatus> {
    // The check that the paper still exists and the storing of its text share one transaction, so
    // no text is committed for a paper found to be gone.
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return http::internal_error(transaction.error(), "indexing a paper's text");
    // The paper may have been deleted while it was read: then there is nothing to keep.
    vmr::Result<std::optional<library::StoredPaper>> still =
        library::find_paper(connection, user_id, paper_id);
    if (!still) return http::internal_error(still.error(), "looking up a paper");
    if (!still.value()) return http::Problem{404, library::kPaperNotFound, {}, false};
    vmr::Status stored = store_paper_text(connection, paper_id, texts, clock_.unix_seconds());
    if (!stored) return http::internal_error(stored.error(), "indexing a paper's text");
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return http::internal_error(committed.error(), "indexing a paper's text");
    }
    // Read back after the commit, so the caller gets the state as stored, not one derived from the
    // probe's answer.
    vmr::Result<TextStatus> status = text_status(connection, paper_id);
    if (!status) return http::internal_error(status.error(), "reading a paper's text state");
    return status.value();
  });
}

http::Outcome<std::vector<Passage>> PaperTexts::passages(std::int64_t paper_id) {
  vmr::Result<std::vector<Passage>> passages = database_.with_connection(
      [&](db::Connection& connection) { return paper_passages(connection, paper_id); });
  if (!passages) return http::internal_error(passages.error(), "reading a paper's text");
  return std::move(passages).value();
}

http::Outcome<std::vector<Found>> PaperTexts::search(std::int64_t paper_id, std::string_view query,
                                                     int limit) {
  vmr::Result<std::vector<Found>> found = database_.with_connection(
      [&](db::Connection& connection) { return search_passages(connection, paper_id, query, limit); });
  if (!found) return http::internal_error(found.error(), "searching a paper's text");
  return std::move(found).value();
}

}  // namespace vmr::service::ai
