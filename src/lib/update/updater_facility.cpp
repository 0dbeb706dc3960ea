/*
 * Answers the page's updater operations by checking arguments on the main thread, doing the slow
 * work on a detached worker and posting the result back to the main thread. A check stores its
 * offer under a numeric id, a download attaches a verified file to that handle, and an install
 * uses up both. Handles and the busy flag are touched only on the main thread, so they need no
 * lock; workers get copies of what they use. Workers and bridge operations hold the core weakly,
 * so either may outlive the facility.
 */
#include "update/updater_facility.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vmr {
namespace fs = std::filesystem;
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr milliseconds kDefaultCheckTimeout{15000};
constexpr milliseconds kDefaultDownloadTimeout{120000};
constexpr std::int64_t kMaxTimeoutMs = 3600 * 1000;

// A missing or null timeout gives the fallback. Anything else must be an integer from 1 to
// 3600000: 0, -5, 1500.5 and 3600001 are all refused.
Result<milliseconds> timeout_arg(const json& args, milliseconds fallback) {
  const auto it = args.find("timeout");
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_number_integer() || it->get<std::int64_t>() <= 0 || it->get<std::int64_t>() > kMaxTimeoutMs)
    return Error{"invalid args: `timeout` must be a positive number of milliseconds"};
  return milliseconds(it->get<std::int64_t>());
}

// An absent date or body is written as null rather than left out, so the page finds the same keys
// in every answer.
json handle_json(std::int64_t id, const std::string& running, const OfferedRelease& offer) {
  const Release& release = offer.release;
  return {{"rid", id},
          {"currentVersion", running},
          {"version", release.version},
          {"date", release.pub_date ? json(*release.pub_date) : json(nullptr)},
          {"body", release.notes ? json(*release.notes) : json(nullptr)},
          {"rawJson", release.raw}};
}

// Counts running workers so that the destructor can wait for them. Each worker shares ownership,
// because it may still have to lock the mutex and signal after the core is gone. `live` is read
// and written under `mutex`.
struct Workers {
  std::mutex mutex;
  std::condition_variable idle;
  int live = 0;
};

}  // namespace

struct UpdaterFacility::Core : std::enable_shared_from_this<UpdaterFacility::Core> {
  struct Handle {
    OfferedRelease offer;
    std::optional<fs::path> download;  // verified, not yet installed
  };

  std::shared_ptr<const HttpScope> scope;
  // Holds either the settings or the reason they are unusable. With an error the operations still
  // register, and check, download and install answer with its text.
  Result<UpdaterConfig> config{Error{}};
  std::optional<InstallLayout> layout;
  PostToMain post;
  Emit emit;
  std::map<std::int64_t, Handle> handles;
  // Ids only grow, so the id of a closed handle can never reach a later release.
  std::int64_t next_id = 1;
  bool busy = false;
  std::optional<std::string> installed_executable;
  // Shared with the workers: they pass the raw pointer down as the cancel flag, and their own
  // reference keeps it valid.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Workers> workers = std::make_shared<Workers>();

  ~Core() {
    for (auto& [id, handle] : handles) drop_download(handle);
  }

  // Uses the error_code overload because the destructor calls this too and must not throw.
  // Resetting the path makes a second call harmless.
  static void drop_download(Handle& handle) {
    std::error_code ec;
    if (handle.download) fs::remove(*handle.download, ec);
    handle.download.reset();
  }

  // Runs `work` on a worker thread and `done` with its result on the main thread. `busy` stays
  // set until `done` has run, so a second operation in the meantime is refused.
  template <class T>
  void run_off_main(std::function<Result<T>()> work, std::function<void(Result<T>)> done) {
    // Callers must have passed refuse_when_unready() first; nothing here checks whether another
    // operation is running.
    busy = true;
    {
      // Counted before the thread starts, otherwise the destructor could see zero while a worker
      // is about to begin.
      std::lock_guard lock(workers->mutex);
      ++workers->live;
    }
    // A strong reference could make the worker the last owner, and the core would then be
    // destroyed on the wrong thread.
    std::weak_ptr<Core> weak = weak_from_this();
    std::thread([work = std::move(work), done = std::move(done), weak, post_copy = post, counter = workers] {
      // The posted task is a std::function, which must be copyable; through the shared pointer its
      // copies refer to one result, which can still be moved out.
      auto result = std::make_shared<Result<T>>(work());
      post_copy([weak, done, result] {
        // The `done` callbacks capture a bare `this`. Locking here proves that the core still
        // exists and keeps it alive until `done` returns.
        if (auto core = weak.lock()) {
          core->busy = false;
          done(std::move(*result));
        }
      });
      // Counts down only after posting, so a destructor that sees zero knows that no worker is
      // still about to post.
      std::lock_guard lock(counter->mutex);
      --counter->live;
      counter->idle.notify_all();
    }).detach();
  }

  // When this returns true the reply has already been answered, so the caller must simply return.
  bool refuse_when_unready(const ReplyPtr& reply) {
    if (!config) {
      reply->fail(config.error().message);
      return true;
    }
    if (busy) {
      reply->fail("另一个更新操作正在进行");
      return true;
    }
    return false;
  }

  // Answers the reply itself before returning nullptr. The pointer leads into `handles` and is
  // good only until that entry is erased, so it must not be handed to a worker.
  Handle* find(const json& args, const ReplyPtr& reply) {
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer()) {
      reply->fail("invalid args: `rid` must be an integer");
      return nullptr;
    }
    const auto it = handles.find(rid->get<std::int64_t>());
    if (it == handles.end()) reply->fail("更新句柄已关闭");
    return it == handles.end() ? nullptr : &it->second;
  }

  // Events arise on the worker and hop to the main thread one by one before they are emitted.
  // Without a string `channel` they are dropped, and the download runs the same.
  DownloadEvents channel_events(const json& args) {
    const auto channel = args.find("channel");
    if (channel == args.end() || !channel->is_string()) return [](const json&) {};
    std::weak_ptr<Core> weak = weak_from_this();
    return [weak, post_copy = post, name = channel->get<std::string>()](const json& event) {
      post_copy([weak, name, event] {
        if (auto core = weak.lock()) core->emit(name, event);
      });
    };
  }

  void check(const json& args, const ReplyPtr& reply) {
    if (refuse_when_unready(reply)) return;
    auto timeout = timeout_arg(args, kDefaultCheckTimeout);
    if (!timeout) return reply->fail(timeout.error().message);
    UpdaterConfig settings = config.value();
    run_off_main<std::optional<OfferedRelease>>(
        [scope_copy = scope, settings, limit = timeout.value(), stop = stopping] {
          return check_for_update(scope_copy, settings, limit, stop.get());
        },
        [this, reply, running = settings.running_version](Result<std::optional<OfferedRelease>> found) {
          if (!found) return reply->fail(found.error().message);
          if (!found.value()) return reply->ok(nullptr);
          const std::int64_t id = next_id++;
          // Must come before the next line, which moves the offer away.
          reply->ok(handle_json(id, running, *found.value()));
          handles.emplace(id, Handle{std::move(*found.value()), std::nullopt});
        });
  }

  // Downloads and verifies on the worker; then, when `then_install`, installs there too.
  void download(const json& args, const ReplyPtr& reply, bool then_install) {
    if (refuse_when_unready(reply)) return;
    Handle* handle = find(args, reply);
    if (!handle) return;
    auto timeout = timeout_arg(args, kDefaultDownloadTimeout);
    if (!timeout) return reply->fail(timeout.error().message);
    // Only installing needs a layout. A plain download without one goes to the temporary directory
    // instead.
    if (then_install && !layout) return reply->fail("此安装方式不支持自动更新，请通过安装包更新客户端");
    auto destination = layout ? layout->new_download_path()
                              : Result<fs::path>(fs::temp_directory_path() /
                                                 ("vellumora-update-" + std::to_string(::getpid())));
    if (!destination) return reply->fail(destination.error().message);
    // A repeated download replaces the earlier file. This waits until every refusal is behind us,
    // so a rejected call leaves the previous download usable.
    drop_download(*handle);
    // The callback looks the handle up again by id, because close() is allowed during the download
    // and may have erased it.
    const std::int64_t id = args["rid"].get<std::int64_t>();
    run_off_main<fs::path>(
        [scope_copy = scope, offer = handle->offer, key = config.value().key, path = destination.value(),
         limit = timeout.value(), events = channel_events(args), stop = stopping, install_to = layout,
         then_install]() -> Result<fs::path> {
          DownloadLimits limits;
          limits.deadline = limit;
          limits.cancelled = stop.get();
          if (auto ok = download_and_verify(scope_copy, offer, key, path, limits, events); !ok)
            return ok.error();
          if (!then_install) return path;
          auto installed = install_to->install(offer.release.version, path);
          std::error_code ec;
          // The archive goes whether or not the install succeeded, so a failure has to be followed
          // by a new download.
          fs::remove(path, ec);
          if (!installed) return installed.error();
          return install_to->current_executable();
        },
        [this, reply, id, then_install](Result<fs::path> result) {
          if (!result) return reply->fail(result.error().message);
          const auto it = handles.find(id);
          if (then_install) {
            // Recorded even if the handle was closed meanwhile, since the new build is in place
            // either way.
            installed_executable = result.value().string();
            if (it != handles.end()) handles.erase(it);
          } else if (it != handles.end()) {
            it->second.download = result.value();
          } else {
            std::error_code ec;
            fs::remove(result.value(), ec);  // closed while downloading
          }
          reply->ok(nullptr);
        });
  }

  void install(const json& args, const ReplyPtr& reply) {
    if (refuse_when_unready(reply)) return;
    Handle* handle = find(args, reply);
    if (!handle) return;
    if (!handle->download) return reply->fail("更新包尚未下载");
    if (!layout) return reply->fail("此安装方式不支持自动更新，请通过安装包更新客户端");
    const std::int64_t id = args["rid"].get<std::int64_t>();
    // Takes the path off the handle before the worker starts, so that neither close() nor the
    // core's destructor deletes the archive during the install. If the install fails, the handle
    // stays open without a download.
    const fs::path path = *std::exchange(handle->download, std::nullopt);
    run_off_main<fs::path>(
        [install_to = *layout, version = handle->offer.release.version, path]() -> Result<fs::path> {
          auto installed = install_to.install(version, path);
          std::error_code ec;
          fs::remove(path, ec);
          if (!installed) return installed.error();
          return install_to.current_executable();
        },
        [this, reply, id](Result<fs::path> result) {
          if (!result) return reply->fail(result.error().message);
          installed_executable = result.value().string();
          handles.erase(id);
          reply->ok(nullptr);
        });
  }

  // Skips the busy check on purpose of working during an operation: a running download then finds
  // no handle and removes its file. An integer `rid` that is unknown or already closed succeeds as
  // well.
  void close(const json& args, const ReplyPtr& reply) {
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer())
      return reply->fail("invalid args: `rid` must be an integer");
    if (const auto it = handles.find(rid->get<std::int64_t>()); it != handles.end()) {
      drop_download(it->second);
      handles.erase(it);
    }
    reply->ok(nullptr);
  }
};

UpdaterFacility::UpdaterFacility(HttpScope scope, Result<UpdaterConfig> config,
                                 std::optional<InstallLayout> layout, PostToMain post, Emit emit)
    : core_(std::make_shared<Core>()) {
  core_->scope = std::make_shared<const HttpScope>(std::move(scope));
  core_->config = std::move(config);
  core_->layout = std::move(layout);
  core_->post = std::move(post);
  core_->emit = std::move(emit);
}

// Raises the cancel flag that checks and downloads were given, then waits at most 3 seconds for
// the workers to finish. The predicate is tested first, so with no worker running this returns at
// once.
UpdaterFacility::~UpdaterFacility() {
  core_->stopping->store(true);
  std::unique_lock lock(core_->workers->mutex);
  core_->workers->idle.wait_for(lock, std::chrono::seconds(3), [&] { return core_->workers->live == 0; });
}

std::optional<std::string> UpdaterFacility::restart_executable() const { return core_->installed_executable; }

void UpdaterFacility::register_ops(Bridge& bridge) {
  // The bridge may keep these operations longer than the facility lives. A weak pointer lets a
  // late call fail with a message instead of extending the core's life.
  std::weak_ptr<Core> weak = core_;
  auto bind = [weak](std::function<void(Core&, const json&, const ReplyPtr&)> op) {
    return [weak, op](const json& args, ReplyPtr reply) {
      if (auto core = weak.lock())
        op(*core, args, reply);
      else
        reply->fail("the updater has stopped");
    };
  };
  // A member function pointer fits here because std::function passes the Core& argument as the
  // object to call it on.
  bridge.add_facility_op("updater", "check", bind(&Core::check));
  bridge.add_facility_op("updater", "download", bind([](Core& core, const json& args, const ReplyPtr& reply) {
                           core.download(args, reply, false);
                         }));
  bridge.add_facility_op("updater", "install", bind(&Core::install));
  bridge.add_facility_op(
      "updater", "download_and_install",
      bind([](Core& core, const json& args, const ReplyPtr& reply) { core.download(args, reply, true); }));
  bridge.add_facility_op("updater", "close", bind(&Core::close));
}

}  // namespace vmr
