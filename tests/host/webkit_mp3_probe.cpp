// Does WebKitGTK play an MP3 straight from the asset table through a custom scheme, the way the
// window serves every file (whole body from memory, content type from the extension)? Opens a
// web view on merrowind-probe://, plays the given asset path in an <audio> element and prints
// "playing" once the element plays, or "failed: <reason>". Exit 0 only when it played.
// usage: webkit_mp3_probe ASSETS_BIN ASSET_PATH [direct|copy]
//   direct: the element's source is the scheme path; copy: the page reads the file and plays an
//   in-memory copy (audio/mpeg)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "assets.hpp"

namespace {

const char* kPage = R"html(<!doctype html><meta charset="utf-8"><body><script>
const say = (m) => window.webkit.messageHandlers.probe.postMessage(m);
const [mode, path] = location.hash.slice(1).split('|');
const play = (src) => {
  const a = new Audio(src);
  a.addEventListener('playing', () => say('playing'));
  a.addEventListener('error', () => say('failed: media error ' + (a.error && a.error.code) + ' ' + (a.error && a.error.message)));
  a.play().catch((e) => say('failed: ' + e.name + ' ' + e.message));
};
if (mode === 'copy')
  fetch(path).then((r) => r.blob()).then((b) => play(URL.createObjectURL(new Blob([b], { type: 'audio/mpeg' }))),
                                          (e) => say('failed: read ' + e));
else play(path);
</script>)html";

int result = 1;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: webkit_mp3_probe ASSETS_BIN ASSET_PATH [direct|copy]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream blob;
  blob << in.rdbuf();
  const std::string bytes = blob.str();
  static mw::host::AssetTable assets(bytes);
  if (!assets.get(argv[2])) {
    std::cerr << "the asset table has no " << argv[2] << "\n";
    return 2;
  }
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      context, "merrowind-probe",
      +[](WebKitURISchemeRequest* request, gpointer) {
        const std::string path = webkit_uri_scheme_request_get_path(request);
        std::string body, type;
        if (path == "/probe.html") {
          body = kPage;
          type = "text/html";
        } else {
          mw::host::Asset a = assets.resolve(path);
          body = std::move(a.body);
          type = a.contentType;
        }
        GBytes* gb = g_bytes_new(body.data(), body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(gb);
      },
      nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // As the window registers its own scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "merrowind-probe");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "merrowind-probe");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::probe",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer) {
                     char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
                     std::cout << text << std::endl;
                     result = std::string(text) == "playing" ? 0 : 1;
                     g_free(text);
                     gtk_main_quit();
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "probe");
  // In the window every sound follows a click; here nothing is clicked, so autoplay is allowed.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "website-policies",
                                            policies, nullptr));
  webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), FALSE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  const std::string mode = argc == 4 ? argv[3] : "direct";
  const std::string uri = "merrowind-probe:///probe.html#" + mode + "|/" + argv[2];
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  g_timeout_add_seconds(20, +[](gpointer) -> gboolean {
    std::cout << "failed: nothing reported within 20 s" << std::endl;
    gtk_main_quit();
    return FALSE;
  }, nullptr);
  gtk_main();
  return result;
}
