/*
 * Carries calls from the page's script to Bridge and host events back. The constructor makes a
 * token, writes it into the injected script and listens for messages; on_message passes each one
 * to handle, which checks token and origin before dispatching it with a WebKitReply that can be
 * settled later. emit goes the other way by evaluating a script in the view. Construct the object
 * before the page loads, because the script runs at document start.
 */
#include "app/page_bridge.h"

#include <sodium.h>

#include <memory>

#include "app/app_origin.h"
#include "app/gobject_ptr.h"
#include "bridge/permissions.h"
#include "url/url.h"

namespace vmr {
namespace {

constexpr const char* kHandlerName = "vellumora";

// Replies on the main thread through WebKit; keeps its own reference to WebKit's reply object so
// it can be answered later from asynchronous work.
class WebKitReply final : public Reply {
 public:
  WebKitReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // reply_ is released only after the macro has run, so a send made from it would still have a
  // valid reply object.
  ~WebKitReply() override {
    VMR_REPLY_SETTLE_ON_DESTROY();
    webkit_script_message_reply_unref(reply_);
  }

 protected:
  void send_value(const nlohmann::json& value) override {
    // Invalid UTF-8 in a value is replaced instead of making dump throw, so the page still gets an
    // answer.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GObjectPtr<JSCValue> js(jsc_value_new_from_json(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, js.get());
  }
  void send_error(const std::string& message) override {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// 32 random bytes become 64 hexadecimal digits, and the buffer has one more place for the closing
// NUL.
std::string random_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// The token can be pasted into the script literal unescaped because it holds only hexadecimal
// digits. emit walks a copy of the listeners, so a handler may add or remove some meanwhile, and
// it rethrows a handler's error from a timer so that the remaining handlers still run. Both window
// properties are defined without writable, so page code cannot replace them.
std::string bridge_script(const std::string& token) {
  return R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.)JS" +
         std::string(kHandlerName) + R"JS(;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const token = ")JS" +
         token + R"JS(";
  const call = (message) => post(Object.assign(message, { token }));
  // Host events: the page registers handlers by event name; the host delivers through `emit`.
  const listeners = new Map();
  let nextListener = 1;
  const host = Object.freeze({
    invoke: (command, args) => call({ kind: "command", command, args: args === undefined ? {} : args }),
    facility: (facility, op, args) =>
      call({ kind: "facility", facility, op, args: args === undefined ? {} : args }),
    listen: (event, handler) => {
      const id = nextListener++;
      listeners.set(id, { event: String(event), handler });
      return () => listeners.delete(id);
    },
  });
  const emit = (event, payload) => {
    for (const listener of [...listeners.values()]) {
      if (listener.event !== event) continue;
      try { listener.handler(payload); } catch (error) { setTimeout(() => { throw error; }); }
    }
  };
  Object.defineProperty(window, "__VELLUMORA_HOST__", { value: host });
  Object.defineProperty(window, "__VELLUMORA_HOST_EMIT__", { value: emit });
})();
)JS";
}

}  // namespace

PageBridge::PageBridge(WebKitWebView* view, Bridge& bridge)
    : view_(view),
      manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      bridge_(bridge),
      token_(random_token()) {
  const std::string script = bridge_script(token_);
  // Injected into the interface's own pages only: a page of any other origin never sees the token.
  const std::string own_pages = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* raw =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager_, raw);
  webkit_user_script_unref(raw);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kHandlerName, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  handler_id_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&PageBridge::on_message), this);
}

// The signal carries a raw this pointer, so it is disconnected before the object goes away. The
// reference taken in the constructor keeps the manager valid until then, even if the view is gone.
PageBridge::~PageBridge() {
  g_signal_handler_disconnect(manager_, handler_id_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, kHandlerName);
  g_object_unref(manager_);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  static_cast<PageBridge*>(self)->handle(message, reply);
  // TRUE tells WebKit that the reply is handled here, even if it is settled after this returns.
  return TRUE;
}

std::string PageBridge::current_origin() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri) return {};
  auto url = Url::parse(uri);
  return url ? url.value().origin() : std::string();
}

// An event name with invalid UTF-8 makes dump throw, whereas bad bytes in the payload are
// replaced. The guard in the script skips delivery when the page has no bridge defined yet.
void PageBridge::emit(const std::string& event, const nlohmann::json& payload) {
  if (current_origin() != kAppOrigin) return;
  // JSON with every non-ASCII character escaped is a valid script expression.
  const std::string script = "window.__VELLUMORA_HOST_EMIT__ && window.__VELLUMORA_HOST_EMIT__(" +
                             nlohmann::json(event).dump(-1, ' ', true) + ", " +
                             payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* webkit_reply) {
  auto reply = std::make_shared<WebKitReply>(webkit_reply, jsc_value_get_context(message));
  GCharPtr text(jsc_value_to_json(message, 0));
  // Parsing without exceptions turns bad text into a discarded value, which is no object, so it
  // fails the token check just as a missing token does.
  const auto envelope = nlohmann::json::parse(text ? text.get() : "", nullptr, false);
  const auto token = envelope.is_object() ? envelope.find("token") : envelope.end();
  // The sizes are compared first because sodium_memcmp reads token_.size() bytes from both sides;
  // its time does not depend on where they differ.
  const bool token_matches =
      envelope.is_object() && token != envelope.end() && token->is_string() &&
      token->get_ref<const std::string&>().size() == token_.size() &&
      sodium_memcmp(token->get_ref<const std::string&>().data(), token_.data(), token_.size()) == 0;
  if (auto admitted = check_caller("main", current_origin(), kAppOrigin, token_matches); !admitted)
    return reply->fail(admitted.error().message);
  bridge_.dispatch(envelope, reply);
}

}  // namespace vmr
