// Workaround: answers compressed with Brotli at its slowest quality, with cpp-httplib 0.11.
//
// Upstream behaviour: cpp-httplib 0.11.4 (Debian 12's shared library, built with Brotli) compresses every
// text, JavaScript and JSON answer with Brotli whenever the request's Accept-Encoding mentions "br", and
// it does so at Brotli's default quality, 11, the slowest setting. Browsers always offer "br".
//
// Exact trigger: any sizeable compressible answer to a browser. Listing a group of 10 000 papers
// (5 MB of JSON) took 15-24 s to compress; gzip at the library's level takes about 0.1 s for the same.
//
// What this does: removes "br" from the request's Accept-Encoding before the answer is written, so the
// library falls back to gzip (or to no compression when the client offers none).
//
// When to remove: once the service links a cpp-httplib that lets the server choose the encodings or the
// Brotli quality (later releases have per-server compression settings).
#pragma once

#include <string>

namespace httplib {
struct Request;
}

namespace vmr::service::http {

// The Accept-Encoding value without its "br" entries; other entries keep their order and parameters.
std::string without_brotli(const std::string& accept_encoding);

// Rewrites the request's Accept-Encoding with `without_brotli`. Called before routing, while the library
// still owns the (non-const) request object it hands to handlers as const.
void offer_gzip_only(const httplib::Request& request);

}  // namespace vmr::service::http
