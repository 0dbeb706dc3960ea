// The scoped file-system facility: the page may open, read and write files inside the granted
// folders only (see FsScope). Nothing else: no listing, deleting, renaming or metadata.
//
//   fs.read_file {path} -> {data: base64}
//   fs.write_file {path, data: base64} -> null        (creates or replaces the file)
//   fs.open {path, write?: bool, create?: bool, truncate?: bool, append?: bool} -> {rid}
//   fs.write {rid, data: base64} -> {written}
//   resources.close {rid} -> null
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "bridge/bridge.h"
#include "core/unique_fd.h"
#include "scope/fs_scope.h"

namespace vmr {

class FsFacility {
 public:
  explicit FsFacility(const FsScope& scope) : scope_(scope) {}

  void register_ops(Bridge& bridge);

  // Closes every file the page opened: the page that held the handles is gone.
  void close_all() { open_files_.clear(); }

 private:
  void read_file(const nlohmann::json& args, const ReplyPtr& reply);
  void write_file(const nlohmann::json& args, const ReplyPtr& reply);
  void open(const nlohmann::json& args, const ReplyPtr& reply);
  void write(const nlohmann::json& args, const ReplyPtr& reply);
  void close(const nlohmann::json& args, const ReplyPtr& reply);

  const FsScope& scope_;
  std::map<std::int64_t, UniqueFd> open_files_;
  std::int64_t next_id_ = 1;
};

}  // namespace vmr
