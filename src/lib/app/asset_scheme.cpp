#include "app/asset_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>
#include <vector>

#include "app/app_origin.h"
#include "app/gobject_ptr.h"

namespace vmr {
namespace {

struct SchemeHandler {
  AssetTable table;
  std::string csp;
};

void fail(WebKitURISchemeRequest* request, std::string_view message) {
  GError* error =
      g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%.*s", static_cast<int>(message.size()), message.data());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The one place an asset lookup becomes a response.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<const SchemeHandler*>(data);
  // Relaxed, so that a malformed escape reaches the asset lookup (which answers it with the entry
  // document) instead of failing the whole address here.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request),
                          GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
  const bool our_host = uri && g_uri_get_host(uri) && std::string_view(g_uri_get_host(uri)) == kAppHost;
  const std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (!our_host) return fail(request, "unknown host");

  auto asset = serve_asset(handler.table, path);
  if (!asset) return fail(request, asset.error().message);

  // The GBytes takes over the decompressed buffer and frees it with the stream.
  auto bytes = std::make_unique<std::vector<std::uint8_t>>(std::move(asset.value().bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      bytes.get());
  bytes.release();
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  const auto length = static_cast<gint64>(g_bytes_get_size(body));
  g_bytes_unref(body);

  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // WebKit takes this as the bare media type: with parameters attached, a stylesheet is not
  // recognised as text/css and is dropped. The full value goes into the headers below.
  const std::string& media_type = asset.value().media_type;
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              media_type.substr(0, media_type.find(';')).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", media_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (asset.value().is_html)
    soup_message_headers_append(headers, "Content-Security-Policy", handler.csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetTable table, std::string csp) {
  const std::string scheme(kAppScheme);
  // The context owns the handler from here and frees it with its destroy notify.
  auto handler = std::make_unique<SchemeHandler>(SchemeHandler{table, std::move(csp)});
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, handler.release(),
                                         [](gpointer p) { delete static_cast<SchemeHandler*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vmr
