// Media types of the files the website build contains, by file-name extension.
#pragma once

#include <string_view>

namespace vmr::service::http {

// The media type for `file_name` by its extension (case-insensitive); "application/octet-stream"
// for extensions not in the table and names without one. Text types carry "; charset=utf-8".
std::string_view media_type_for(std::string_view file_name);

}  // namespace vmr::service::http
