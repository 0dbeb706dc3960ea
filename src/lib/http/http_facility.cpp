/*
 * Carries page requests through a table of entries, each pairing a transfer with the replies
 * waiting on it. `fetch` checks the request and stores it, `send` starts a worker thread, and
 * `read_body` leaves a reply to be filled. Workers never touch the table: they post a task to the
 * main thread, where `pump` compares the transfer's state with the waiting replies and answers
 * what it can. An entry goes when its end or failure is reported, when its status allows no body,
 * or on cancel.
 */
#include "http/http_facility.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "core/base64.h"
#include "http/transfer.h"

namespace vmr {
namespace {

using nlohmann::json;

// Counts entries, not threads: a request created but never sent holds a place until it is
// cancelled.
constexpr std::size_t kMaxTransfers = 64;
constexpr std::size_t kMaxRequestBody = 256 * 1024 * 1024;
constexpr std::array kMethods{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
// Headers that describe the connection or the framing: libcurl sets them, the page may not.
constexpr std::array kReservedHeaders{
    "host", "content-length", "transfer-encoding",  "connection", "expect", "upgrade", "keep-alive",
    "te",   "trailer",        "proxy-authorization"};

// A header name must be visible ASCII without separators; a space or colon would change where the
// name ends on the wire.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f ||
        std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// CR and LF are refused because a line break in a value would start another header. Tab and bytes
// from 0x80 up pass.
bool is_header_value(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// Only the page's name is lowered, so the entries of kReservedHeaders must be written in lower
// case.
bool is_reserved(std::string_view name) {
  for (std::string_view reserved : kReservedHeaders)
    if (name.size() == reserved.size() &&
        std::equal(name.begin(), name.end(), reserved.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return true;
  return false;
}

Result<HeaderList> parse_headers(const json& headers) {
  HeaderList list;
  // An absent `headers` arrives here as null and means an empty list.
  if (headers.is_null()) return list;
  if (!headers.is_array())
    return Error{"invalid args for http.fetch: `headers` must be a list of [name, value]"};
  for (const json& pair : headers) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return Error{"invalid args for http.fetch: `headers` must be a list of [name, value]"};
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& value = pair[1].get_ref<const std::string&>();
    if (!is_token(name) || !is_header_value(value)) return Error{"invalid header: " + name};
    if (is_reserved(name)) return Error{"header not allowed: " + name};
    list.emplace_back(name, value);
  }
  return list;
}

json head_to_json(const ResponseHead& head) {
  json headers = json::array();
  for (const auto& [name, value] : head.headers) headers.push_back({name, value});
  return {{"status", head.status}, {"statusText", head.status_text}, {"url", head.url}, {"headers", headers}};
}

// For these statuses the head is the whole answer, so `pump` drops the entry without waiting for a
// read.
bool has_no_body(long status) {
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// Counts live worker threads so shutdown can wait for them; outlives the facility.
struct WorkerCount {
  std::mutex mutex;
  std::condition_variable idle;
  // Guarded by `mutex`; `idle` is signalled after each decrease.
  int live = 0;
};

}  // namespace

// Has to be owned by a shared_ptr, since start_worker takes a weak reference to itself for the
// tasks it posts.
struct HttpFacility::Core : std::enable_shared_from_this<HttpFacility::Core> {
  struct Entry {
    std::shared_ptr<Transfer> transfer;
    // Null when no call is waiting, as is waiting_read.
    ReplyPtr waiting_send;
    ReplyPtr waiting_read;
    bool head_sent = false;
  };

  std::shared_ptr<const HttpScope> scope;
  PostToMain post;
  std::map<std::int64_t, Entry> entries;
  std::int64_t next_id = 1;
  // Shared with each worker, so that one outlasting the destructor's limited wait still has a
  // counter to decrease.
  std::shared_ptr<WorkerCount> workers = std::make_shared<WorkerCount>();

  // Null means the reply has already been failed and the caller must just return. The pointer
  // leads into the map and is good until that entry is erased.
  Entry* find(const json& args, const ReplyPtr& reply) {
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer()) {
      reply->fail("invalid args: `rid` must be an integer");
      return nullptr;
    }
    const auto it = entries.find(rid->get<std::int64_t>());
    if (it == entries.end()) {
      reply->fail("Request cancelled");  // a finished or cancelled request
      return nullptr;
    }
    return &it->second;
  }

  void fetch(const json& args, const ReplyPtr& reply) {
    const auto method = args.value("method", json()), url = args.value("url", json()),
               body = args.value("body", json());
    if (!method.is_string() || !url.is_string())
      return reply->fail("invalid args for http.fetch: `method` and `url` must be strings");
    const auto& method_name = method.get_ref<const std::string&>();
    // The comparison is exact, so "get" is refused.
    if (std::ranges::find(kMethods, method_name) == kMethods.end())
      return reply->fail("method not allowed: " + method_name);
    if (auto allowed = scope->check(url.get_ref<const std::string&>()); !allowed)
      return reply->fail(allowed.error().message);
    auto headers = parse_headers(args.value("headers", json()));
    if (!headers) return reply->fail(headers.error().message);
    std::optional<std::string> bytes;
    if (!body.is_null()) {
      if (!body.is_string())
        return reply->fail("invalid args for http.fetch: `body` must be base64 text or null");
      bytes = base64_decode(body.get_ref<const std::string&>());
      if (!bytes) return reply->fail("invalid args for http.fetch: `body` is not valid base64");
      // The limit applies to the decoded bytes, not to the longer base64 text.
      if (bytes->size() > kMaxRequestBody) return reply->fail("request body too large");
    }
    if (entries.size() >= kMaxTransfers) return reply->fail("too many requests in flight");
    // Ids are not reused, so a late task for an erased request finds nothing instead of another
    // request.
    const std::int64_t id = next_id++;
    entries[id].transfer = std::make_shared<Transfer>(
        HttpRequest{method_name, url.get<std::string>(), std::move(headers).value(), std::move(bytes)});
    reply->ok({{"rid", id}});
  }

  void send(const json& args, const ReplyPtr& reply) {
    Entry* entry = find(args, reply);
    if (!entry) return;
    // The first test covers the time until the head arrives, the second the time after it;
    // together they keep a transfer to one worker.
    if (entry->waiting_send || entry->head_sent) return reply->fail("request already sent");
    entry->waiting_send = reply;
    start_worker(args["rid"].get<std::int64_t>(), entry->transfer);
  }

  void start_worker(std::int64_t id, std::shared_ptr<Transfer> transfer) {
    // Posted tasks hold only a weak reference: one that runs after the facility is gone does
    // nothing.
    std::weak_ptr<Core> weak = weak_from_this();
    PostToMain post_copy = post;
    auto notify = [weak, post_copy, id] {
      post_copy([weak, id] {
        if (auto core = weak.lock()) core->pump(id);
      });
    };
    {
      // Counted before the thread starts, or shutdown could see zero while a worker was about to
      // run.
      std::lock_guard lock(workers->mutex);
      ++workers->live;
    }
    // The detached thread owns shares of all it uses and none of Core, so it may outlive the
    // facility.
    std::thread([transfer, scope_copy = scope, notify, counter = workers] {
      transfer->run(scope_copy, notify);
      std::lock_guard lock(counter->mutex);
      --counter->live;
      counter->idle.notify_all();
    }).detach();
  }

  void read_body(const json& args, const ReplyPtr& reply) {
    Entry* entry = find(args, reply);
    if (!entry) return;
    if (entry->waiting_read) return reply->fail("a body read is already waiting");
    entry->waiting_read = reply;
    // Data already buffered, or an end already reached, may bring no further notification, so the
    // new read is tried at once.
    pump(args["rid"].get<std::int64_t>());
  }

  void cancel(const json& args, const ReplyPtr& reply) {
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer())
      return reply->fail("invalid args: `rid` must be an integer");
    // An unknown id still gets a null answer, so cancelling a finished request is no error.
    if (const auto it = entries.find(rid->get<std::int64_t>()); it != entries.end()) {
      cancel_entry(it->second);
      entries.erase(it);
    }
    reply->ok(nullptr);
  }

  // Leaves the entry in the table; removing it is the caller's part.
  static void cancel_entry(Entry& entry) {
    entry.transfer->cancel();
    if (entry.waiting_send) entry.waiting_send->fail("Request cancelled");
    if (entry.waiting_read) entry.waiting_read->fail("Request cancelled");
  }

  void cancel_all() {
    // Answering a reply runs no page code synchronously, but take the entries out first anyway so
    // that nothing can reach a half-cleared table.
    auto cancelled = std::exchange(entries, {});
    for (auto& [id, entry] : cancelled) cancel_entry(entry);
  }

  // Answers whatever waits on transfer `id` from its current state.
  void pump(std::int64_t id) {
    const auto it = entries.find(id);
    // The request may have been cancelled between the worker's post and this run.
    if (it == entries.end()) return;
    Entry& entry = it->second;
    Transfer& transfer = *entry.transfer;
    if (entry.waiting_send) {
      if (auto head = transfer.head()) {
        // Emptying the slot as the reply is taken keeps a later pump from answering it twice.
        std::exchange(entry.waiting_send, nullptr)->ok(head_to_json(*head));
        entry.head_sent = true;
        if (has_no_body(head->status)) {
          transfer.cancel();
          entries.erase(it);
          return;
        }
      } else if (transfer.finished()) {
        // Finished without a head means the request failed before any response, so the send gets
        // the error.
        std::exchange(entry.waiting_send, nullptr)->fail(transfer.failure().value_or("no response"));
        entries.erase(it);
        return;
      }
    }
    if (!entry.waiting_read) return;
    // Buffered bytes go out before the end is considered: after "hello" arrives and the transfer
    // finishes, one read gets the chunk and the next gets `done` or the failure.
    if (auto chunk = transfer.take_chunks()) {
      std::exchange(entry.waiting_read, nullptr)->ok({{"chunk", base64_encode(*chunk)}});
    } else if (transfer.finished()) {
      // Reply and failure are taken out first, because erasing the entry also drops its share of
      // the transfer.
      auto reply = std::exchange(entry.waiting_read, nullptr);
      const auto failure = transfer.failure();
      entries.erase(it);
      if (failure)
        reply->fail(*failure);
      else
        reply->ok({{"done", true}});
    }
  }
};

HttpFacility::HttpFacility(HttpScope scope, PostToMain post) : core_(std::make_shared<Core>()) {
  core_->scope = std::make_shared<const HttpScope>(std::move(scope));
  core_->post = std::move(post);
}

HttpFacility::~HttpFacility() {
  for (auto& [id, entry] : core_->entries) entry.transfer->cancel();
  std::unique_lock lock(core_->workers->mutex);
  // Gives up after three seconds, so a stuck worker cannot block shutdown for good.
  core_->workers->idle.wait_for(lock, std::chrono::seconds(3), [&] { return core_->workers->live == 0; });
}

void HttpFacility::cancel_all() { core_->cancel_all(); }

void HttpFacility::register_ops(Bridge& bridge) {
  // The bridge may keep these handlers after the facility is gone; they then fail the call instead
  // of reaching a dead Core.
  std::weak_ptr<Core> weak = core_;
  auto bind = [weak](void (Core::*op)(const json&, const ReplyPtr&)) {
    return [weak, op](const json& args, ReplyPtr reply) {
      if (auto core = weak.lock())
        ((*core).*op)(args, reply);
      else
        reply->fail("the HTTP facility has stopped");
    };
  };
  bridge.add_facility_op("http", "fetch", bind(&Core::fetch));
  bridge.add_facility_op("http", "fetch_send", bind(&Core::send));
  bridge.add_facility_op("http", "fetch_read_body", bind(&Core::read_body));
  bridge.add_facility_op("http", "fetch_cancel", bind(&Core::cancel));
  // Request and body belong to one transfer, so both cancel operations share a handler.
  bridge.add_facility_op("http", "fetch_cancel_body", bind(&Core::cancel));
}

}  // namespace vmr
