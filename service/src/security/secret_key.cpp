/*
 * Loads the key from its file, or makes one when there is none. load_or_create() reads an existing
 * file with read_exactly(); otherwise it fills a temporary file through write_all(), syncs it and
 * links it to the final name. That name therefore appears only once the whole key has been
 * written, and a process that loses the race reads the winner's key.
 */
#include "security/secret_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace vmr::service::security {
namespace {

// write() may take fewer bytes than asked, so the loop continues after the part written: if 20 of
// 32 bytes went out, 12 remain.
vmr::Status write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return vmr::errno_error(errno, "writing the secret key");
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return vmr::Ok{};
}

// Reads exactly `size` bytes and checks that the file holds no more.
vmr::Status read_exactly(const std::filesystem::path& file, unsigned char* data, std::size_t size) {
  vmr::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return vmr::errno_error(errno, "reading " + file.string());
  std::size_t got = 0;
  unsigned char extra = 0;
  while (got < size) {
    ssize_t n = ::read(fd.get(), data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return vmr::errno_error(errno, "reading " + file.string());
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The extra read must meet the end of the file: a 33-byte file fails here although its first 32
  // bytes were read.
  if (got != size || ::read(fd.get(), &extra, 1) != 0) {
    return vmr::Error{file.string() + " is not a secret key of " + std::to_string(size) +
                      " bytes; restore it, or remove it to sign everybody out"};
  }
  return vmr::Ok{};
}

}  // namespace

SecretKey SecretKey::random() {
  SecretKey key;
  randombytes_buf(key.bytes_.data(), key.bytes_.size());
  return key;
}

// Copies are allowed, and each wipes its own bytes.
SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

vmr::Result<SecretKey> SecretKey::load_or_create(const std::filesystem::path& file) {
  SecretKey key;
  if (::access(file.c_str(), F_OK) == 0) {
    if (vmr::Status read = read_exactly(file, key.bytes_.data(), kSize); !read) return read.error();
    return key;
  }

  // Placed beside the final file because a hard link cannot cross file systems.
  std::string temporary = file.string() + ".XXXXXX";
  vmr::UniqueFd fd(::mkstemp(temporary.data()));  // mkstemp creates the file with mode 0600
  if (!fd.valid()) return vmr::errno_error(errno, "creating " + file.string());
  randombytes_buf(key.bytes_.data(), key.bytes_.size());
  vmr::Status written = write_all(fd.get(), key.bytes_.data(), kSize);
  if (written && ::fsync(fd.get()) != 0) written = vmr::errno_error(errno, "writing the secret key");
  fd.reset();
  // link() refuses to replace an existing file: when another process won the race, its key is used.
  bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
  // Saved before unlink() can change errno. It means something only if link() was tried, so
  // `written` is checked first.
  int link_error = errno;
  ::unlink(temporary.c_str());
  if (!written) return written.error();
  if (linked) return key;
  if (link_error != EEXIST) return vmr::errno_error(link_error, "creating " + file.string());
  // Replaces the key generated above, which was never linked, with the one in the file.
  if (vmr::Status read = read_exactly(file, key.bytes_.data(), kSize); !read) return read.error();
  return key;
}

}  // namespace vmr::service::security
