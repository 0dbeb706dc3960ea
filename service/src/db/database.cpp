#include "db/database.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace vmr::service::db {
namespace {

// The database file, and its journal files where they exist, readable by their owner only, whatever
// the umask: SQLite creates a new database with 0644 less the umask, and gives the journal files the
// database's mode.
vmr::Status make_private(const std::filesystem::path& file) {
  vmr::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return vmr::errno_error(errno, "opening " + file.string());
  if (::fchmod(fd.get(), 0600) != 0) return vmr::errno_error(errno, "protecting " + file.string());
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::string journal = file.string() + suffix;
    if (::chmod(journal.c_str(), 0600) != 0 && errno != ENOENT) {
      return vmr::errno_error(errno, "protecting " + journal);
    }
  }
  return vmr::Ok{};
}

}  // namespace

vmr::Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file,
                                                      std::span<const Migration> migrations) {
  if (vmr::Status made = make_private(file); !made) return made.error();
  vmr::Result<Connection> connection = Connection::open(file);
  if (!connection) return connection.error();
  if (vmr::Status migrated = migrate(connection.value(), migrations); !migrated) {
    return vmr::Error{file.string() + ": " + migrated.error().message};
  }
  return std::make_unique<Database>(std::move(connection).value());
}

}  // namespace vmr::service::db
