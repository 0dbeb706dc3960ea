#include "db/database.h"

namespace vmr::service::db {

vmr::Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file,
                                                      std::span<const Migration> migrations) {
  vmr::Result<Connection> connection = Connection::open(file);
  if (!connection) return connection.error();
  if (vmr::Status migrated = migrate(connection.value(), migrations); !migrated) {
    return vmr::Error{file.string() + ": " + migrated.error().message};
  }
  return std::make_unique<Database>(std::move(connection).value());
}

}  // namespace vmr::service::db
