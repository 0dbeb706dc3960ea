// The updater facility: the page's operations for checking, downloading and installing updates.
//
// Operations (answered on the main thread; the work runs on a worker thread):
//   check {timeout?: ms} -> null | {rid, currentVersion, version, date, body, rawJson}
//   download {rid, timeout?, channel?} -> null          download and verify, keep the file
//   install {rid} -> null                               install a downloaded, verified build
//   download_and_install {rid, timeout?, channel?} -> null
//   close {rid} -> null                                 forget a handle (and its download)
// Download events go to `emit(channel, event)` on the main thread. One operation runs at a time;
// a second one fails at once. Installing needs the per-user layout; a build installed another way
// (a system package) can check but not install.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "update/update_job.h"

namespace vmr {

class UpdaterFacility {
 public:
  using PostToMain = std::function<void(std::function<void()>)>;
  using Emit = std::function<void(const std::string& channel, const nlohmann::json& event)>;

  UpdaterFacility(HttpScope scope, Result<UpdaterConfig> config, std::optional<InstallLayout> layout,
                  PostToMain post, Emit emit);
  ~UpdaterFacility();
  UpdaterFacility(const UpdaterFacility&) = delete;
  UpdaterFacility& operator=(const UpdaterFacility&) = delete;

  void register_ops(Bridge& bridge);

  // The executable a restart must run: the newly installed build once one was installed, else
  // nullopt (the running one).
  std::optional<std::string> restart_executable() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace vmr
