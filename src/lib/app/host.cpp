#include "app/host.h"

#include <curl/curl.h>
#include <gtk/gtk.h>
#include <sodium.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_origin.h"
#include "app/asset_scheme.h"
#include "app/downloads.h"
#include "app/main_window.h"
#include "app/native_facilities.h"
#include "app/page_bridge.h"
#include "app/release_identity.h"
#include "app/web_footprint.h"
#include "assets/csp.h"
#include "build_settings.h"
#include "commands/command_table.h"
#include "commands/pdf_store/pdf_store.h"
#include "deep_link/deep_links.h"
#include "fs/fs_facility.h"
#include "http/http_facility.h"
#include "platform/linux/linux_platform.h"
#include "single_instance/launch_listener.h"
#include "single_instance/single_instance.h"
#include "update/updater_facility.h"

namespace vmr {
namespace {

struct Options {
  bool automation = false;
  std::vector<std::string> argv;
  std::vector<std::string> start_urls;
};

// The client takes no command line of its own; `--automation` lets a WebDriver session drive it,
// and arguments in the application's URL scheme are the start-up URLs of the deep-link facility.
Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    options.argv.push_back(arg);
    if (i == 0) continue;
    if (arg == "--automation") options.automation = true;
  }
  options.start_urls =
      app_urls(std::vector<std::string>(options.argv.begin() + (argc > 0 ? 1 : 0), options.argv.end()));
  return options;
}

std::string current_dir() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

void post_to_main(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// WebDriver asks the automation session for a view; the client's one view is the answer.
void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer view_data) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, std::string(settings::kProductName).c_str());
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(
                         session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                           return WEBKIT_WEB_VIEW(data);
                         }),
                         view_data);
                   }),
                   view);
}

// The origins the page may frame besides its own (the content-security policy's frame-src).
std::vector<std::string> framable_origins() {
  using namespace settings;
  std::vector<std::string> origins;
  for (std::string_view origin :
       {kServiceOrigin, kPayTradeGatewayOrigin, kPayOpenApiGatewayOrigin, kPayCashierOrigin})
    origins.emplace_back(origin);
  return origins;
}

// The compiled updater settings; a key that does not parse fails every updater operation with
// its reason instead of stopping the client.
Result<UpdaterConfig> updater_config() {
  auto key = MinisignPublicKey::parse(update_public_key());
  if (!key) return key.error();
  return UpdaterConfig{std::string(settings::kServiceOrigin) + std::string(kUpdateEndpointPath),
                       std::string(release_version()), key.value()};
}

// Download events reach the page as a window event naming the channel the page chose.
void emit_updater_event(WebKitWebView* view, const std::string& channel, const nlohmann::json& event) {
  const nlohmann::json detail{{"channel", channel}, {"event", event}};
  const std::string script = "window.dispatchEvent(new CustomEvent(\"vellumora:updater-event\", {detail: " +
                             detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "}));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Everything that lives while the main window does, in the order it is set up.
class Host {
 public:
  explicit Host(Options options) : options_(std::move(options)) {}

  Result<int> start() {
    // 1. Single instance: a second launch only brings the running window forward.
    auto instance = SingleInstance::acquire(
        std::filesystem::path(g_get_user_runtime_dir()) / std::string(settings::kIdentifier),
        LaunchRequest{options_.argv, current_dir()});
    if (!instance) return instance.error();
    if (instance.value().role() == SingleInstance::Role::kSecondary) return 0;
    instance_.emplace(std::move(instance).value());
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open a display"};

    auto http_scope = HttpScope::create(settings::kServiceOrigin);
    if (!http_scope) return http_scope.error();

    context_ = create_web_context();
    window_ = create_main_window(context_.get(), options_.automation, framable_origins());
    platform_ = std::make_unique<LinuxPlatform>(std::string(settings::kIdentifier), window_.window);
    commands_ = std::make_unique<CommandContext>(CommandContext{
        *platform_, scope_, {std::string(settings::kChromeStoreUrl), std::string(settings::kEdgeStoreUrl)}});
    bridge_ = std::make_unique<Bridge>(*commands_);

    // 2. Facilities: single instance (above), updater, process control, file system, deep link, HTTP.
    launch_listener_ = std::make_unique<LaunchListener>(
        *instance_, [this](LaunchRequest launch) { handle_launch(launch.args); });
    auto updater_scope = HttpScope::create(settings::kServiceOrigin);
    if (!updater_scope) return updater_scope.error();
    updater_ = std::make_unique<UpdaterFacility>(
        std::move(updater_scope).value(), updater_config(), InstallLayout::containing("/proc/self/exe"),
        post_to_main, [view = window_.view](const std::string& channel, const nlohmann::json& event) {
          emit_updater_event(view, channel, event);
        });
    updater_->register_ops(*bridge_);
    register_native_facilities(*bridge_, {options_.argv, [this] { return updater_->restart_executable(); }});
    deep_links_.register_ops(*bridge_);
    fs_ = std::make_unique<FsFacility>(scope_);
    fs_->register_ops(*bridge_);
    http_ = std::make_unique<HttpFacility>(std::move(http_scope).value(), post_to_main);
    http_->register_ops(*bridge_);
    page_bridge_ = std::make_unique<PageBridge>(window_.view, *bridge_);
    register_asset_scheme(context_.get(), embedded_assets(), content_security_policy(build_csp_origins()));
    if (options_.automation) allow_automation(context_.get(), window_.view);
    handle_downloads(context_.get(), window_.view);
    g_signal_connect(window_.view, "load-changed", G_CALLBACK(&Host::on_load_changed), this);
    g_signal_connect(window_.view, "web-process-terminated", G_CALLBACK(&Host::on_web_process_ended), this);

    // 3. Set-up: a folder chosen in an earlier run is granted again; a missing one is ignored.
    (void)pdf_store::load_pdf_folder(*platform_, scope_);

    g_signal_connect(window_.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(window_.view, std::string(kEntryUrl).c_str());
    gtk_widget_show_all(GTK_WIDGET(window_.window));
    gtk_window_present(window_.window);
    if (deep_links_.has_share_link()) focus_main_window();
    gtk_main();
    return 0;
  }

 private:
  // A second launch only asks for the window, unless its arguments hold URLs of the application's
  // scheme: that is how the system opens them here. They replace the current URLs and go to the page
  // as the open-URL event; the window comes forward only for a valid share link. Every other
  // argument, and the directory, is ignored.
  void handle_launch(const std::vector<std::string>& args) {
    std::vector<std::string> urls =
        app_urls(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    if (urls.empty()) return focus_main_window();
    deep_links_.replace(urls);
    page_bridge_->emit(kOpenUrlEvent, urls);
    if (deep_links_.has_share_link()) focus_main_window();
  }

  // A new document in the main frame (a reload, the interface's own reload after a failed code
  // chunk) replaces the page that made the transfers and opened the files: nothing of it may keep a
  // place. Done at commit, not at the start of the load: a load that never commits (refused, failed)
  // leaves the old page running.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Host*>(self)->release_page_work();
  }

  static void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<Host*>(self)->release_page_work();
  }

  void release_page_work() {
    http_->cancel_all();
    fs_->close_all();
  }

  Options options_;
  std::optional<SingleInstance> instance_;
  std::unique_ptr<LaunchListener> launch_listener_;
  DeepLinks deep_links_{options_.start_urls};
  GObjectPtr<WebKitWebContext> context_;  // outlives the window's web view
  MainWindow window_;
  FsScope scope_;
  std::unique_ptr<LinuxPlatform> platform_;
  std::unique_ptr<CommandContext> commands_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<UpdaterFacility> updater_;
  std::unique_ptr<FsFacility> fs_;
  std::unique_ptr<HttpFacility> http_;
  std::unique_ptr<PageBridge> page_bridge_;
};

}  // namespace

int run(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  g_set_prgname(std::string(settings::kIdentifier).c_str());
  if (sodium_init() < 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "error while running Vellumora desktop app: cannot initialise libraries\n");
    return 1;
  }
  auto result = Host(std::move(options)).start();
  curl_global_cleanup();
  if (!result) {
    std::fprintf(stderr, "error while running Vellumora desktop app: %s\n", result.error().message.c_str());
    return 1;
  }
  return result.value();
}

}  // namespace vmr
