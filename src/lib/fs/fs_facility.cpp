/*
 * Serves the page's file operations: each handler checks its JSON arguments, opens paths through
 * the scope and answers the reply once, with a result or an error text. Whole-file reads and
 * writes use a descriptor for the length of one call. Handles from `open` stay in a table under a
 * number that `write` and `close` look up, until the page closes them or close_all empties the
 * table.
 */
#include "fs/fs_facility.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/base64.h"
#include "core/errno_error.h"

namespace vmr {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxOpenFiles = 64;
constexpr off_t kMaxReadSize = 512 * 1024 * 1024;

// A missing argument and one of the wrong type both give nullopt, so callers need a single test
// and message.
std::optional<std::string> string_arg(const json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Anything but a JSON true counts as false, even the number 1.
bool flag_arg(const json& args, const char* name) {
  const auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// One write may take only part of the bytes, so the view is advanced by what was accepted until
// nothing is left; a call interrupted by a signal is repeated.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok{};
}

Result<std::string> read_all(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno_error(errno);
  // A pipe or device has no size to hold against the limit, and reading one might never end.
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
  if (info.st_size > kMaxReadSize) return Error{"file too large to read at once"};
  std::string bytes;
  // The size only sets the first allocation; the loop reads until end of file, whatever fstat
  // reported.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error(errno);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

void FsFacility::register_ops(Bridge& bridge) {
  // The handlers keep a plain `this`, so the facility must stay alive, at the same address, for as
  // long as the bridge can call them.
  auto bind = [this](void (FsFacility::*op)(const json&, const ReplyPtr&)) {
    return [this, op](const json& args, ReplyPtr reply) { (this->*op)(args, reply); };
  };
  bridge.add_facility_op("fs", "read_file", bind(&FsFacility::read_file));
  bridge.add_facility_op("fs", "write_file", bind(&FsFacility::write_file));
  bridge.add_facility_op("fs", "open", bind(&FsFacility::open));
  bridge.add_facility_op("fs", "write", bind(&FsFacility::write));
  bridge.add_facility_op("resources", "close", bind(&FsFacility::close));
}

void FsFacility::read_file(const json& args, const ReplyPtr& reply) {
  const auto path = string_arg(args, "path");
  if (!path) return reply->fail("invalid args for fs.read_file: `path` must be a string");
  auto fd = scope_.open(*path, O_RDONLY);
  if (!fd) return reply->fail(fd.error().message);
  auto bytes = read_all(fd.value().get());
  if (!bytes) return reply->fail(bytes.error().message);
  reply->ok({{"data", base64_encode(bytes.value())}});
}

void FsFacility::write_file(const json& args, const ReplyPtr& reply) {
  const auto path = string_arg(args, "path");
  const auto data = string_arg(args, "data");
  if (!path || !data) return reply->fail("invalid args for fs.write_file: `path` and `data` must be strings");
  // Decoding comes before the open because O_TRUNC empties the file: bad base64 must leave the old
  // contents alone.
  const auto bytes = base64_decode(*data);
  if (!bytes) return reply->fail("invalid args for fs.write_file: `data` is not valid base64");
  auto fd = scope_.open(*path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) return reply->fail(fd.error().message);
  if (auto written = write_all(fd.value().get(), *bytes); !written)
    return reply->fail(written.error().message);
  reply->ok(nullptr);
}

void FsFacility::open(const json& args, const ReplyPtr& reply) {
  const auto path = string_arg(args, "path");
  if (!path) return reply->fail("invalid args for fs.open: `path` must be a string");
  // Tested before the open, so that a refused call neither creates nor truncates a file.
  if (open_files_.size() >= kMaxOpenFiles) return reply->fail("too many open files");
  // `append` alone is enough to open for writing; without either flag, `create` and `truncate` are
  // ignored and the file is opened for reading.
  const bool writing = flag_arg(args, "write") || flag_arg(args, "append");
  int flags = writing ? O_WRONLY : O_RDONLY;
  if (writing && flag_arg(args, "create")) flags |= O_CREAT;
  if (writing && flag_arg(args, "truncate")) flags |= O_TRUNC;
  if (flag_arg(args, "append")) flags |= O_APPEND;
  auto fd = scope_.open(*path, flags, 0644);
  if (!fd) return reply->fail(fd.error().message);
  // Numbers only go up, so a stale handle never reaches a file opened later.
  const std::int64_t id = next_id_++;
  open_files_.emplace(id, std::move(fd).value());
  reply->ok({{"rid", id}});
}

void FsFacility::write(const json& args, const ReplyPtr& reply) {
  const auto rid = args.find("rid");
  const auto data = string_arg(args, "data");
  if (rid == args.end() || !rid->is_number_integer() || !data)
    return reply->fail("invalid args for fs.write: `rid` must be an integer and `data` a string");
  const auto file = open_files_.find(rid->get<std::int64_t>());
  if (file == open_files_.end()) return reply->fail("unknown file handle");
  const auto bytes = base64_decode(*data);
  if (!bytes) return reply->fail("invalid args for fs.write: `data` is not valid base64");
  if (auto written = write_all(file->second.get(), *bytes); !written)
    return reply->fail(written.error().message);
  // Counts decoded bytes, not base64 characters: "aGk=" reports 2.
  reply->ok({{"written", bytes->size()}});
}

void FsFacility::close(const json& args, const ReplyPtr& reply) {
  const auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_integer())
    return reply->fail("invalid args: `rid` must be an integer");
  // Erasing an unknown number does nothing, so closing twice also succeeds.
  open_files_.erase(rid->get<std::int64_t>());
  reply->ok(nullptr);
}

}  // namespace vmr
