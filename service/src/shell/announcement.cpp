/*
 * Keeps one announcement row per audience and works out which one a client sees. stored_name maps
 * an audience to the row's client key, which loading, saving and removing share. Loading tries the
 * client's own row first and then the general one, so removing a client's row is enough to bring
 * the general text back.
 */
#include "shell/announcement.h"

#include "db/query.h"
#include "shell/text.h"

namespace vmr::service::shell {
namespace {

// The column order is relied on by find_own, which reads them by index 0 to 3.
constexpr std::string_view kSelect =
    "SELECT enabled, text, maintenance, full_maintenance FROM announcements WHERE client = ?1";
// A second save for the same client updates its row; `excluded` is the row that could not be
// inserted.
constexpr std::string_view kUpsert =
    "INSERT INTO announcements (client, enabled, text, maintenance, full_maintenance, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT (client) DO UPDATE SET enabled = excluded.enabled, text = excluded.text, "
    "maintenance = excluded.maintenance, full_maintenance = excluded.full_maintenance, "
    "updated_at = excluded.updated_at";
constexpr std::string_view kDelete = "DELETE FROM announcements WHERE client = ?1";

std::string_view stored_name(Audience audience) {
  switch (audience) {
    case Audience::desktop:
      return "desktop";
    case Audience::web:
      return "web";
    case Audience::all:
      break;
  }
  return "all";
}

// An empty optional means no row, which differs from a row with every flag off.
vmr::Result<std::optional<Announcement>> find_own(db::Connection& connection, Audience audience) {
  vmr::Result<db::Statement> statement = db::prepare_bound(connection, kSelect, stored_name(audience));
  if (!statement) return statement.error();
  vmr::Result<bool> row = statement.value().step();
  if (!row) return row.error();
  if (!row.value()) return std::optional<Announcement>();
  const db::Statement& found = statement.value();
  return std::optional<Announcement>(
      Announcement{found.integer(0) != 0, found.text(1), found.integer(2) != 0, found.integer(3) != 0});
}

}  // namespace

std::optional<Audience> parse_client_audience(std::string_view client) {
  if (client == "desktop") return Audience::desktop;
  if (client == "web") return Audience::web;
  return std::nullopt;
}

nlohmann::json to_json(const Announcement& announcement) {
  return {{"enabled", announcement.enabled},
          {"text", announcement.text},
          {"maintenance", announcement.maintenance},
          {"full_maintenance", announcement.full_maintenance}};
}

vmr::Status check_announcement_text(std::string_view text) {
  // The limit counts characters, not bytes: 2000 Chinese characters take 6000 bytes and still
  // pass.
  std::optional<std::size_t> characters = utf8_characters(text);
  if (!characters) return vmr::Error{"公告内容不是有效的 UTF-8 文本"};
  if (*characters > kMaxAnnouncementCharacters) return vmr::Error{"公告内容不能超过 2000 个字符"};
  return vmr::Ok{};
}

// A client's own row wins even when it is switched off: with web stored as disabled and the
// general one enabled, web shows nothing. To fall back, the row must be removed, not disabled.
vmr::Result<Announcement> load_announcement(db::Connection& connection, Audience audience) {
  if (audience != Audience::all) {
    vmr::Result<std::optional<Announcement>> own = find_own(connection, audience);
    if (!own) return own.error();
    if (own.value()) return std::move(*own.value());
  }
  vmr::Result<std::optional<Announcement>> general = find_own(connection, Audience::all);
  if (!general) return general.error();
  return general.value().value_or(Announcement{});
}

vmr::Status save_announcement(db::Connection& connection, Audience audience, const Announcement& announcement,
                              std::int64_t now) {
  return db::run_sql(connection, kUpsert, stored_name(audience), announcement.enabled ? 1 : 0,
                     std::string_view(announcement.text), announcement.maintenance ? 1 : 0,
                     announcement.full_maintenance ? 1 : 0, now);
}

// Deleting a row that does not exist is no error, so removal can be repeated.
vmr::Status remove_announcement(db::Connection& connection, Audience audience) {
  return db::run_sql(connection, kDelete, stored_name(audience));
}

}  // namespace vmr::service::shell
