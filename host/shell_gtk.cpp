/*
 * Shows the UI in a GTK window whose web view loads its pages from the merrowind: scheme. run
 * settles first whether this process is the one to show the window, then opens the core and enters
 * the GTK loop, where activate builds the bridge, the web view and the window. From then on page
 * loads arrive in serve and bridge calls in onMessage, while answers and events go back to the
 * page through onMainThread. That detour is needed because GTK and WebKit objects may be used only
 * on the main thread, whatever thread an answer comes from.
 */
#include "shell_gtk.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "app/core.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "serve.hpp"
#include "start_document.hpp"
#include "util/log.hpp"

namespace mw::host {
namespace {

// activate registers this scheme with WebKit, and the connect-src rule in kContentSecurityPolicy
// names it too, so the two must stay the same.
constexpr const char* kScheme = "merrowind";
// Must begin with kScheme, or the load never reaches serve. serve looks only at the path, here
// /index.html, and not at the "app" part.
constexpr const char* kStartUri = "merrowind://app/index.html";

// Injected at document start into every document of the window. Calls go through a script
// message handler that answers with a promise; events arrive through __merrowindEvent.
constexpr const char* kBridgeScript = R"js(
(() => {
  const listeners = new Map();
  const handler = window.webkit.messageHandlers.merrowind;
  Object.defineProperty(window, '__MERROWIND__', { value: Object.freeze({
    mode: 'desktop',
    invoke: (name, args) => handler.postMessage(JSON.stringify({ name, args: args ?? {} }))
      .then((text) => { const r = JSON.parse(text); if (r.ok) return r.value; throw new Error(r.error); }),
    listen: (name, fn) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(fn);
      return () => listeners.get(name).delete(fn);
    },
  }) });
  Object.defineProperty(window, '__merrowindEvent', { value: (name, payload) => {
    for (const fn of listeners.get(name) ?? []) { try { fn(payload); } catch (e) { console.error(e); } }
  } });
})();
)js";

// Runs `fn` on the GTK main thread.
void onMainThread(std::function<void()> fn) {
  // The function moves to the heap because it may run after this call has returned. When the
  // caller is already on the main thread it can run at once, before onMainThread returns, so
  // callers must not count on a delay. The destroy callback frees the box in both cases.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes it run once; any other answer would have GLib call it again.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// window_ and webview_ belong to the main thread: methods that may be called from elsewhere touch
// them only inside onMainThread, and check them there because the window may have gone in the
// meantime.
class DesktopShell final : public Shell {
 public:
  DesktopShell(const CoreOpener& openCore, const AssetTable& assets, const HostSettings& settings)
      : openCore_(openCore), assets_(assets), settings_(settings) {}

  // The order matters: registering tells whether another instance runs, and only a process that is
  // not handing over opens the core. So a second start never opens a core beside the running one
  // while the guard works.
  int run() {
    app_ = gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      // No session bus: run without the single-instance guard rather than not at all.
      logLine("host", std::string("single-instance guard unavailable: ") + error->message);
      g_clear_error(&error);
    }
    if (g_application_get_is_remote(G_APPLICATION(app_))) {
      // Another Merrowind runs: hand the start over to it and leave without a window. The
      // request must be on the bus before this process ends.
      g_application_activate(G_APPLICATION(app_));
      // Activation is only queued on the bus connection, and a process that ends at once could
      // drop it; the flush waits until it is sent.
      if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_)))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(app_);
      return 0;
    }
    std::string why;
    core_ = openCore_(&why);
    if (!core_) {
      g_printerr("Merrowind cannot start: %s\n", why.c_str());
      g_object_unref(app_);
      return 1;
    }
    // Connected before g_application_run, which emits "activate" for this start. Later starts that
    // hand over emit it here again, so activate must cope with repeated calls.
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) {
                       static_cast<DesktopShell*>(self)->activate();
                     }),
                     this);
    // Our own flags were read already; GTK sees only the program name.
    char* argv0[] = {const_cast<char*>("merrowind"), nullptr};
    // Returns once the application's last window is gone.
    int status = g_application_run(G_APPLICATION(app_), 1, argv0);
    g_object_unref(app_);
    // The bridge was built on a reference to the core, so it must go first.
    bridge_.reset();
    core_.reset();
    return status;
  }

  std::string mode() const override { return "desktop"; }

  void saveDialog(const std::string& suggestedName, const std::string& filterName, const std::string& extension,
                  std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    // Copies the strings and done, because the caller's references may be gone when this runs.
    onMainThread([=, this] {
      if (!window_) return done(std::nullopt, std::string("The window is not open."));
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Save", GTK_WINDOW(window_),
                                                                 GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
      // With an empty extension the dialog shows files of every kind; "txt" gives the pattern
      // "*.txt".
      if (!extension.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filterName.c_str());
        gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
      }
      // A signal handler gets a single data pointer, so the callback goes to the heap. The
      // response handler deletes it, which relies on one response per dialog.
      auto* cb = new std::function<void(std::optional<std::string>, std::optional<std::string>)>(done);
      g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* fn = static_cast<decltype(cb)>(data);
                         std::optional<std::string> path;
                         // Cancelling leaves path empty and passes no error, which is how done can
                         // tell it from a failure such as a missing window.
                         if (response == GTK_RESPONSE_ACCEPT) {
                           char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                           if (file) path = file;
                           g_free(file);
                         }
                         (*fn)(path, std::nullopt);
                         delete fn;
                         // The code owns the native dialog itself, as no parent widget holds it;
                         // this drops that reference.
                         g_object_unref(d);
                       }),
                       cb);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
  }

  // Success means only that the request was queued. Whether the link opened is known later, and a
  // failure goes to the log and not to the caller.
  Status openUrl(const std::string& url) override {
    onMainThread([url] {
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        logLine("host", std::string("could not open a link: ") + (error ? error->message : "unknown"));
        g_clear_error(&error);
      }
    });
    return Status::success();
  }

  Status holdClose(bool hold) override {
    holdClose_ = hold;
    return Status::success();
  }

  // gtk_widget_destroy does not emit "delete-event", so a held close cannot stop it. This is how a
  // page that was told "close-requested" lets the window go.
  Status destroyWindow() override {
    onMainThread([this] {
      if (window_) gtk_widget_destroy(window_);
    });
    return Status::success();
  }

  // Writing the name as JSON turns it into a quoted script string: "close-requested" with an empty
  // object becomes window.__merrowindEvent("close-requested",{}). An event sent when there is no
  // web view is dropped.
  void emit(const std::string& name, const json& payload) override {
    std::string script = "window.__merrowindEvent(" + json(name).dump() + "," + payload.dump() + ")";
    onMainThread([this, script] {
      if (webview_)
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webview_), script.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
  }

 private:
  void activate() {
    if (window_) {
      // A second start handed over to us: bring the window back, even from minimised.
      gtk_window_deiconify(GTK_WINDOW(window_));
      gtk_window_present(GTK_WINDOW(window_));
      logLine("host", "another start handed over; main window raised");
      return;
    }
    // Must exist before the page loads, since onMessage uses it without a check.
    bridge_ = std::make_unique<Bridge>(*core_, *this, settings_);
    bridge_->setReadyCallback([] { g_print("Merrowind UI ready\n"); });

    WebKitWebContext* context = webkit_web_context_get_default();
    // Has to be registered before the first load of a merrowind: address.
    webkit_web_context_register_uri_scheme(
        context, kScheme,
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<DesktopShell*>(self)->serve(request); },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Lets pages of this scheme count as a secure context, which some web features require; the
    // next call lets them be the target of cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The script goes into the top frame only, before the page's own scripts run, so they can rely
    // on window.__MERROWIND__ from their first line.
    webkit_user_content_manager_add_script(
        content, webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // Connected before the handler is registered, so that no message arrives unheard. The name
    // after the colons must match the registered one and the one kBridgeScript posts to. Returning
    // TRUE tells WebKit that the reply will come, possibly later.
    g_signal_connect(content, "script-message-with-reply-received::merrowind",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       static_cast<DesktopShell*>(self)->onMessage(message, reply);
                       return TRUE;
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "merrowind", nullptr);

    // The content manager can be set only while the view is being constructed, hence g_object_new
    // with a property.
    webview_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    WebKitSettings* ws = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(webview_));
    webkit_settings_set_enable_developer_extras(ws, TRUE);
    // Lets the page start sound and video without a click first.
    webkit_settings_set_media_playback_requires_user_gesture(ws, FALSE);

    window_ = gtk_application_window_new(app_);
    gtk_widget_set_name(window_, "main");
    gtk_window_set_title(GTK_WINDOW(window_), "Merrowind — made by the Merrowind team");
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 800);
    GdkGeometry hints{};
    hints.min_width = 360;
    hints.min_height = 360;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window_), webview_);
    // FALSE lets GTK destroy the window. While the page holds the close, TRUE keeps it open and
    // the page gets "close-requested"; it then closes through destroyWindow.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* shell = static_cast<DesktopShell*>(self);
                       if (!shell->holdClose_) return FALSE;
                       shell->emit("close-requested", json::object());
                       return TRUE;
                     }),
                     this);
    // Clearing both pointers makes later events and dialogs see that the window is gone instead of
    // using freed widgets.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* shell = static_cast<DesktopShell*>(self);
                       shell->window_ = nullptr;
                       shell->webview_ = nullptr;
                     }),
                     this);

    // A new page (a reload after signing out) has not asked to hold the close request, so the
    // close button works again until it does.
    g_signal_connect(webview_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_STARTED) static_cast<DesktopShell*>(self)->holdClose_ = false;
                     }),
                     this);
    // A page whose process has ended can no longer answer a held close: the button closes again.
    g_signal_connect(webview_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                       static_cast<DesktopShell*>(self)->holdClose_ = false;
                       logLine("host", "the page's process ended; the close button closes at once again");
                     }),
                     this);
    // Comes last, after the signals are connected, so the first load is noticed too.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview_), kStartUri);
    gtk_widget_show_all(window_);
  }

  // Runs on the main thread and, for the start document, waits there for the core to answer with
  // the theme.
  void serve(WebKitURISchemeRequest* request) {
    Asset a = assets_.resolve(webkit_uri_scheme_request_get_path(request));
    prepareStartDocument(*core_, a);
    // g_bytes_new copies the body, so WebKit can go on reading after the local asset is gone.
    GBytes* bytes = g_bytes_new(a.body.data(), a.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(a.body.size()));
    webkit_uri_scheme_response_set_content_type(response, a.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    // The response takes over the headers, so they are not freed below, unlike the objects this
    // method still owns.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Takes one call from the page and answers it later. The reply and the script context each get
  // an extra reference here, because WebKit's own may end when the signal handler returns.
  void onMessage(JSCValue* message, WebKitScriptMessageReply* reply) {
    webkit_script_message_reply_ref(reply);
    char* text = jsc_value_to_string(message);
    std::string body = text ? text : "";
    g_free(text);
    JSCContext* jsContext = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    // Must be called exactly once: it releases both references, so a second call would use freed
    // objects, and none would leave the page's promise pending.
    auto answer = [reply, jsContext](Outcome o) {
      std::string body = (o.ok ? json{{"ok", true}, {"value", o.value}} : json{{"ok", false}, {"error", o.error}}).dump();
      onMainThread([reply, jsContext, body] {
        JSCValue* value = jsc_value_new_string(jsContext, body.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        g_object_unref(jsContext);
        webkit_script_message_reply_unref(reply);
      });
    };
    bridge_->invokeText(body, answer);
  }

  // These three members are references, so what runDesktop was given must outlive run().
  const CoreOpener& openCore_;
  std::unique_ptr<Core> core_;
  const AssetTable& assets_;
  const HostSettings& settings_;
  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* webview_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
  // Atomic because a bridge call may set it on another thread while the close button reads it on
  // the main one.
  std::atomic<bool> holdClose_{false};
};

}  // namespace

// Unlike gtk_init, this returns false when no display can be opened instead of ending the process.
bool desktopAvailable() { return gtk_init_check(nullptr, nullptr); }

int runDesktop(const CoreOpener& openCore, const AssetTable& assets, const HostSettings& settings) {
  DesktopShell shell(openCore, assets, settings);
  return shell.run();
}

}  // namespace mw::host
