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
// The level answers are compressed at, chosen by measurement (vmr_library_bench prints the table):
// on a 10 000-paper list of 5.3 MB with varied titles, level 1 takes a little over half the time of
// zlib's default 6 for a body 12% larger (1.73 against 1.55 MB), which is the faster answer on any
// link above a few tens of Mbit/s, and the service is reached over loopback or a local network.
inline constexpr int kGzipLevel = 1;

// `body` in gzip format; nullopt when compression fails.
std::optional<std::string> gzip(std::string_view body, int level = kGzipLevel);

}  // namespace vmr::service::http
