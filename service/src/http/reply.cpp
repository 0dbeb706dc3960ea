/*
 * Builds Reply values for each kind of body: text, nothing, a producer, a pushed stream or a file.
 * Each factory fills just the member for its kind and leaves the others empty, which is how the
 * response code later picks the way to send it. The file factories can fail and so return a
 * Result.
 */
#include "http/reply.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vmr::service::http {

std::string to_json_text(const nlohmann::json& value) {
  // Indent -1 gives compact output. The default error handler would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply Reply::json(const nlohmann::json& value, int status) {
  Reply reply;
  reply.status = status;
  reply.content_type = "application/json";
  reply.body = to_json_text(value);
  return reply;
}

Reply Reply::empty(int status) {
  Reply reply;
  reply.status = status;
  return reply;
}

Reply Reply::chunked(std::string content_type, StreamProducer producer) {
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.stream = std::move(producer);
  return reply;
}

Reply Reply::streamed(std::string content_type, std::shared_ptr<PushStream> stream) {
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.pushed = std::move(stream);
  return reply;
}

vmr::Result<Reply> Reply::file_at(const std::filesystem::path& path, std::string content_type) {
  vmr::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return vmr::Error{"cannot open " + path.string() + ": " + std::strerror(errno)};
  return file_from(std::move(fd), std::move(content_type));
}

vmr::Result<Reply> Reply::file_from(vmr::UniqueFd fd, std::string content_type) {
  // The size is taken once here and kept in the FileBody; range arithmetic later relies on it.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return vmr::Error{std::string("cannot read a file: ") + std::strerror(errno)};
  // Opening a directory read-only can succeed, so the type is checked on the descriptor itself.
  if (!S_ISREG(info.st_mode)) return vmr::Error{"not a regular file"};
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.file = std::make_shared<FileBody>(FileBody{std::move(fd), static_cast<std::uint64_t>(info.st_size)});
  return reply;
}

}  // namespace vmr::service::http
