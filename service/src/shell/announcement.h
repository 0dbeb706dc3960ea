// The announcement: a notice above every page of the interface, a maintenance banner that cannot be
// closed, or (full maintenance) a screen that replaces the interface for everyone but administrators.
//
// One announcement is kept per audience: the general one, and optionally one of the desktop client's
// and one of the web's, which replace the general one for that client. With nothing stored, nothing
// is announced (every flag off, empty text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"

namespace vmr::service::shell {

inline constexpr std::size_t kMaxAnnouncementCharacters = 2000;

struct Announcement {
  bool enabled = false;  // show `text` as an ordinary notice
  std::string text;      // also the text of the maintenance banner and screen
  bool maintenance = false;
  bool full_maintenance = false;

  bool operator==(const Announcement&) const = default;
};

enum class Audience { all, desktop, web };

// "desktop" or "web", the client names of GET /api/announcement?client=.
std::optional<Audience> parse_client_audience(std::string_view client);

// {"enabled", "text", "maintenance", "full_maintenance"}.
nlohmann::json to_json(const Announcement& announcement);

// Refuses text that is not UTF-8 or longer than kMaxAnnouncementCharacters characters, with a
// message for the operator (in Chinese, as the console shows it).
vmr::Status check_announcement_text(std::string_view text);

// What `audience` is shown: its own announcement, else the general one, else nothing.
vmr::Result<Announcement> load_announcement(db::Connection& connection, Audience audience);

// Stores `announcement` as the one of `audience` (Audience::all: the general one), replacing what
// was there. The text must have passed check_announcement_text.
vmr::Status save_announcement(db::Connection& connection, Audience audience, const Announcement& announcement,
                              std::int64_t now);

// Drops the announcement of `audience`, which then sees the general one again (for Audience::all:
// nothing, where a client has none of its own).
vmr::Status remove_announcement(db::Connection& connection, Audience audience);

}  // namespace vmr::service::shell
