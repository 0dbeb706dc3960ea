// Connects the page to the host: injects the bridge object `window.__VELLUMORA_HOST__` into the
// interface's top frame and answers its calls through a WebKit script-message handler with reply.
//
// A call is admitted only from the main window, while the view shows the interface's own origin,
// and only with this run's random token, which lives in the top frame's bridge alone; frames of
// other origins (a payment page, say) cannot read it and get a refusal.
#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bridge/bridge.h"

namespace vmr {

class PageBridge {
 public:
  PageBridge(WebKitWebView* view, Bridge& bridge);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Sends a host event to the listeners the page registered with `listen`. Delivered only while the
  // view shows the interface's own origin; otherwise dropped.
  void emit(const std::string& event, const nlohmann::json& payload);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);
  std::string current_origin() const;

  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  Bridge& bridge_;
  std::string token_;
  gulong handler_id_ = 0;
};

}  // namespace vmr
