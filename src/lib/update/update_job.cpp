/*
 * Runs an update in two stages: finding a newer release, then downloading and verifying its
 * archive. `check_for_update` fetches the manifest, compares versions, resolves the address and
 * parses the signature, so the `OfferedRelease` it returns holds what the second stage needs from
 * the manifest. `download_and_verify` writes and hashes the same chunks in one pass and keeps the
 * file only if the signature matches.
 */
#include "update/update_job.h"

#include <fstream>

#include "update/fetch.h"
#include "url/url.h"

namespace vmr {
namespace fs = std::filesystem;
namespace {

// 1 << 20 is 1048576 bytes, the bound on what `body` may collect in memory.
constexpr std::uint64_t kMaxManifest = 1 << 20;

std::string status_error(long status) { return "更新服务返回了错误 (" + std::to_string(status) + ")"; }

}  // namespace

// An empty optional is a success that means no update: either a 204 answer or a version that is
// not above the running one.
Result<std::optional<OfferedRelease>> check_for_update(std::shared_ptr<const HttpScope> scope,
                                                       const UpdaterConfig& config,
                                                       std::chrono::milliseconds timeout,
                                                       const std::atomic<bool>* cancelled) {
  std::string body;
  auto status = fetch(
      scope, config.endpoint, FetchLimits{timeout, timeout, kMaxManifest, cancelled},
      [](const FetchHead& head) -> Status {
        if (head.status == 204 || (head.status >= 200 && head.status < 300)) return Ok{};
        return Error{status_error(head.status)};
      },
      [&](std::string_view chunk) -> Status {
        body.append(chunk);
        return Ok{};
      });
  if (!status) {
    // The size error is recognised by its message alone, so this text must stay identical to the
    // one `fetch` returns.
    if (status.error().message == "下载的内容超过了允许的大小") return Error{"更新清单过大"};
    return status.error();
  }
  if (status.value() == 204) return std::optional<OfferedRelease>();

  auto release = parse_manifest(body, platform_keys());
  if (!release) return release.error();
  auto newer = is_newer(release.value().version, config.running_version);
  if (!newer) return Error{"更新清单中的版本号无效"};
  if (!newer.value()) return std::optional<OfferedRelease>();

  // The archive must come from the service too: a manifest cannot send the client elsewhere.
  auto endpoint = Url::parse(config.endpoint);
  if (!endpoint) return endpoint.error();
  // A relative address such as "/build.tar.gz" is resolved against the endpoint, and the scope
  // check then judges the resulting address.
  auto url = endpoint.value().resolve(release.value().url);
  if (!url) return Error{"更新清单中的下载地址无效"};
  if (auto allowed = scope->check(url.value()); !allowed) return allowed.error();
  // Parsed before the download, so a malformed signature is reported without fetching the archive.
  auto signature = MinisignSignature::parse(release.value().signature);
  if (!signature) return signature.error();
  return std::optional<OfferedRelease>(
      OfferedRelease{std::move(release).value(), url.value().normalized(), std::move(signature).value()});
}

Status download_and_verify(std::shared_ptr<const HttpScope> scope, const OfferedRelease& offer,
                           const MinisignPublicKey& key, const fs::path& destination,
                           const DownloadLimits& limits, const DownloadEvents& events, const StepHook& hook) {
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  if (!out) return Error{"cannot write " + destination.string()};
  // Declared only after the file has opened, so a path that could not be opened is not removed. It
  // is destroyed before `out`, so an early return unlinks a file that is still open, which Linux
  // permits.
  struct RemoveOnFailure {
    const fs::path& path;
    bool keep = false;
    ~RemoveOnFailure() {
      std::error_code ec;
      if (!keep) fs::remove(path, ec);
    }
  } cleanup{destination};

  Blake2b512 hash;
  bool first_chunk = true;
  auto status = fetch(
      scope, offer.url, FetchLimits{limits.deadline, limits.stall, limits.max_bytes, limits.cancelled},
      [&](const FetchHead& head) -> Status {
        // Stricter than for the manifest: a 204 or 206 would not carry the whole archive.
        if (head.status != 200) return Error{status_error(head.status)};
        // Starts as an object so that `data` is {} and not null when the length is unknown.
        nlohmann::json data = nlohmann::json::object();
        if (head.content_length) data["contentLength"] = *head.content_length;
        events({{"event", "Started"}, {"data", data}});
        return Ok{};
      },
      [&](std::string_view chunk) -> Status {
        // Called once, with the first chunk, so an empty body never reports this step.
        if (first_chunk && hook) hook(UpdateStep::kDownloading);
        first_chunk = false;
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (!out) return Error{"cannot write " + destination.string()};
        hash.update(chunk);
        events({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        return Ok{};
      });
  if (!status) return status.error();
  // Closing flushes the buffer, so a full disk may show up only here; the stream is checked again
  // afterwards.
  out.close();
  if (!out) return Error{"cannot write " + destination.string()};
  // Sent before verification, so it means the transfer ended, not that the archive was accepted.
  events({{"event", "Finished"}});
  // Verified over exactly the bytes that were written, before anything reads them as an archive.
  if (auto verified = verify_minisign(key, offer.signature, hash.finish()); !verified) return verified;
  if (hook) hook(UpdateStep::kVerified);
  // Set last, so each earlier return, and an exception from the hook, still removes the file.
  cleanup.keep = true;
  return Ok{};
}

}  // namespace vmr
