// The updater's work off the main thread: find a release, download it with progress, verify it,
// install it. Each function blocks its (worker) thread and returns a value or an error text for
// the dialog.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.h"
#include "scope/http_scope.h"
#include "update/install_layout.h"
#include "update/manifest.h"
#include "update/minisign.h"

namespace vmr {

struct UpdaterConfig {
  std::string endpoint;  // absolute URL of the manifest
  std::string running_version;
  MinisignPublicKey key;
};

struct OfferedRelease {
  Release release;
  std::string url;  // absolute, inside the HTTP scope
  MinisignSignature signature;
};

// Download events as the page receives them: {"event": "Started", "data": {"contentLength": n}},
// {"event": "Progress", "data": {"chunkLength": n}}, {"event": "Finished"}.
using DownloadEvents = std::function<void(const nlohmann::json&)>;

// nullopt when the service has nothing newer (204, or an offered version not above ours).
Result<std::optional<OfferedRelease>> check_for_update(std::shared_ptr<const HttpScope> scope,
                                                       const UpdaterConfig& config,
                                                       std::chrono::milliseconds timeout,
                                                       const std::atomic<bool>* cancelled = nullptr);

struct DownloadLimits {
  std::chrono::milliseconds deadline{120000};
  std::chrono::milliseconds stall{30000};
  std::uint64_t max_bytes = 1ull << 30;
  const std::atomic<bool>* cancelled = nullptr;
};

// Streams the archive into `destination` and checks its signature before returning; the file is
// removed on any failure. Nothing is unpacked here.
Status download_and_verify(std::shared_ptr<const HttpScope> scope, const OfferedRelease& offer,
                           const MinisignPublicKey& key, const std::filesystem::path& destination,
                           const DownloadLimits& limits, const DownloadEvents& events,
                           const StepHook& hook = {});

}  // namespace vmr
