// Compressing whole answers for clients that accept gzip.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmr::service::http {

// Whether an Accept-Encoding value accepts gzip (and does not refuse it with q=0).
bool accepts_gzip(std::string_view accept_encoding);
// Whether answers of this media type are worth compressing (text, JSON, JavaScript, SVG, XML).
bool is_compressible(std::string_view content_type);
// `body` in gzip format; nullopt when compression fails.
std::optional<std::string> gzip(std::string_view body);

}  // namespace vmr::service::http
