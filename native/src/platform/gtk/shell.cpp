// The desktop shell on GTK 3 and WebKitGTK: the window, the page served from the embedded
// files through a custom secure scheme, the injected bridge and its script messages.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "platform/gtk/shell_internal.hpp"
#include "platform/host_bridge.hpp"
#include "platform/page_files.hpp"

namespace hullscope::platform {

extern const std::string_view webkit_transport_script;

namespace {

constexpr const char* kScheme = "hullscope";
constexpr const char* kOrigin = "hullscope://app/";
constexpr const char* kInvokeHandler = "hullscopeInvoke";
constexpr const char* kDialogHandler = "hullscopeDialog";

// Used by the window test only: when this names a script file, the shell runs it in each
// load of the page (as the body of an async function) and logs its outcome as one "[probe] "
// line on standard output. While it runs, the script may post texts to the handler below,
// each logged as a "[probe] " line at once, so that the test can act between its steps.
constexpr const char* kProbeVariable = "HULLSCOPE_SHELL_PROBE";
constexpr const char* kProbeHandler = "hullscopeProbe";

// The program's own page, and nothing else: a page of another origin (a link, a dropped
// file) would otherwise get the bridge and call the commands.
bool is_own_page(std::string_view uri) {
  const std::string_view origin = kOrigin;
  return uri.starts_with(origin) || uri == origin.substr(0, origin.size() - 1);
}

void finish_with(WebKitURISchemeRequest* request, guint status, const char* reason,
                 std::string_view mime, GBytes* bytes) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  const std::string type(mime);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  static constexpr std::string_view text = "not found";
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  finish_with(request, 404, "Not Found", "text/plain", bytes);
  g_bytes_unref(bytes);
}

// hullscope://app/<path>: the embedded file under that path, unpacked in memory.
void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  if (!is_own_page(webkit_uri_scheme_request_get_uri(request))) return finish_not_found(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  char* path = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);
  const PageFileEntry* entry = path ? find_page_file(path) : nullptr;
  g_free(path);
  if (!entry) return finish_not_found(request);
  auto content = unpack_page_file(*entry);
  if (!content) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, content.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(content->data(), content->size());
  finish_with(request, 200, "OK", page_mime_type(entry->path), bytes);
  g_bytes_unref(bytes);
}

// {command, args (JSON text)} or {command, raw: true}.
gboolean on_invoke_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& app = *static_cast<ShellApp*>(data);
  auto pending = std::make_shared<gtk::PendingReply>(reply);
  const auto command = gtk::string_member(message, "command");
  if (!command) {
    pending->send(false, "invoke: the call names no command");
    return TRUE;
  }
  bool raw = false;
  if (jsc_value_object_has_property(message, "raw")) {
    JSCValue* v = jsc_value_object_get_property(message, "raw");
    raw = jsc_value_to_boolean(v);
    g_object_unref(v);
  }
  std::string args = raw ? std::string("{}") : gtk::string_member(message, "args").value_or("{}");
  const bool handled = app.builder.command_handler &&
                       app.builder.command_handler(app.services, *command, std::move(args), raw,
                                                   [pending](bool ok, std::string body) {
                                                     pending->send(ok, std::move(body));
                                                   });
  if (!handled) pending->send(false, command_not_found_text(*command));
  return TRUE;
}

gboolean on_dialog_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  gtk::handle_dialog_message(*static_cast<ShellApp*>(data), message,
                             std::make_shared<gtk::PendingReply>(reply));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  // Frames the page makes for itself start as about:blank or about:srcdoc.
  if (is_own_page(target) || target == "about:blank" || target == "about:srcdoc") return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The web view's own menu (back, forward, stop, reload) would restart the page and lose what
// the player set; the page opens its own menus where it has any.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer) {
  // Command tasks may still run on their threads; nothing waits for them.
  common::log_flush();
  _exit(0);
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  common::log_line(std::string("[probe] ") + (text ? text : ""));
  g_free(text);
}

common::Result<ShellWindow*> create_window(ShellApp& app, const WindowConfig& config) {
  auto window = std::make_unique<ShellWindow>();
  window->label = config.label;
  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window->window) return common::fail("cannot create the window \"" + config.label + "\"");
  gtk_window_set_title(window->window, config.title.c_str());
  // With the system's frame the default size is the inner size.
  gtk_window_set_default_size(window->window, config.width, config.height);
  if (config.min_width > 0 && config.min_height > 0) {
    GdkGeometry least{};
    least.min_width = config.min_width;
    least.min_height = config.min_height;
    gtk_window_set_geometry_hints(window->window, nullptr, &least, GDK_HINT_MIN_SIZE);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                              "user-content-manager", app.content, "settings",
                                              settings, nullptr));
  g_object_unref(settings);
  if (!window->view) return common::fail("cannot create the web view of \"" + config.label + "\"");
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view, "context-menu", G_CALLBACK(on_context_menu), nullptr);

  const std::string uri = std::string(kOrigin) + config.page;
  webkit_web_view_load_uri(window->view, uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window->window));
  gtk_window_present(window->window);
  app.windows.push_back(std::move(window));
  return app.windows.back().get();
}

}  // namespace

common::Result<ShellApp*> build_shell(ShellBuilder builder, AppContext context) {
  g_set_prgname(context.package_name.c_str());
  g_set_application_name(context.product_name.c_str());
  // No command-line arguments: they must change nothing.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return common::fail(std::string("cannot open the display (DISPLAY=") +
                        (display ? display : "") + ")");
  }
  // gtk_init took the user's locale for everything; numbers are read and printed
  // locale-independently by the program, and this keeps a stray printf from ever using a
  // decimal comma.
  std::setlocale(LC_NUMERIC, "C");

  auto* app = new ShellApp{};  // lives until the process ends
  app->builder = std::move(builder);
  app->context = std::move(context);
  if (const char* probe = std::getenv(kProbeVariable)) {
    auto script = common::read_text_file(probe);
    if (!script)
      return common::fail("cannot read the probe script " + std::string(probe) + ": " +
                          script.error().message);
    app->probe_script = std::move(*script);
  }
  if (app->builder.file_manager) {
    app->services.reveal_file = app->builder.file_manager->reveal;
  } else {
    app->services.reveal_file = [](const std::filesystem::path&) -> common::Result<void> {
      return common::fail("the file manager service is not available");
    };
  }

  // WebKit keeps its own data under the identifier's folders, away from the program's data
  // folder, whose "cache" folder is deleted when the user clears the cache.
  char* data_dir =
      g_build_filename(g_get_user_data_dir(), app->context.identifier.c_str(), "webkit", nullptr);
  char* cache_dir =
      g_build_filename(g_get_user_cache_dir(), app->context.identifier.c_str(), "webkit", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  app->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(app->web_context, kScheme, on_page_request, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web_context);
  // Secure, so that the page's 'self' and secure-context features cover it; CORS-enabled, so
  // that module scripts load from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  app->content = webkit_user_content_manager_new();
  const std::string bridge = host_bridge_script(webkit_transport_script);
  const std::string own_pages = std::string(kOrigin) + "*";
  const char* const allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(app->content, script);
  webkit_user_script_unref(script);
  if (app->probe_script) {
    // A script of the page's own that posts its outcome: a call of the view's script functions
    // would hand the shell the outcome as a JavaScript value made after any message.
    const std::string probe = "(async () => {\n" + *app->probe_script +
                              "\n})().then(String, (e) => `error: ${e?.message ?? e}`).then("
                              "(text) => window.webkit.messageHandlers." +
                              kProbeHandler + ".postMessage(text));\n";
    WebKitUserScript* runs =
        webkit_user_script_new(probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow, nullptr);
    webkit_user_content_manager_add_script(app->content, runs);
    webkit_user_script_unref(runs);
  }

  webkit_user_content_manager_register_script_message_handler_with_reply(app->content,
                                                                         kInvokeHandler, nullptr);
  g_signal_connect(app->content, "script-message-with-reply-received::hullscopeInvoke",
                   G_CALLBACK(on_invoke_message), app);
  if (app->probe_script) {
    webkit_user_content_manager_register_script_message_handler(app->content, kProbeHandler);
    g_signal_connect(app->content, "script-message-received::hullscopeProbe",
                     G_CALLBACK(on_probe_message), nullptr);
  }
  if (app->builder.dialogs) {
    webkit_user_content_manager_register_script_message_handler_with_reply(app->content,
                                                                           kDialogHandler, nullptr);
    g_signal_connect(app->content, "script-message-with-reply-received::hullscopeDialog",
                     G_CALLBACK(on_dialog_message), app);
  }
  return app;
}

common::Error run_shell(ShellApp& app) {
  for (const WindowConfig& config : app.context.windows) {
    auto window = create_window(app, config);
    if (!window) return window.error();
  }
  if (app.builder.setup) {
    auto done = app.builder.setup(app);
    if (!done) return done.error();
  }
  gtk_main();
  return common::Error{"the event loop ended", nullptr};
}

const AppContext& shell_context(const ShellApp& app) { return app.context; }

ShellWindow* find_window(ShellApp& app, std::string_view label) {
  for (auto& w : app.windows)
    if (w->label == label) return w.get();
  return nullptr;
}

common::Result<void> set_window_title(ShellWindow& window, const std::string& title) {
  gtk_window_set_title(window.window, title.c_str());
  const char* now = gtk_window_get_title(window.window);
  if (!now || title != now) return common::fail("cannot set the title of \"" + window.label + "\"");
  return {};
}

namespace gtk {

PendingReply::PendingReply(WebKitScriptMessageReply* reply)
    : reply_(webkit_script_message_reply_ref(reply)) {}

PendingReply::~PendingReply() {
  if (!sent_.load()) send(false, "the call ended without an answer");
}

namespace {

// The first character of a reply's message, which the page's transport reads back
// (webkit_transport.js); a message without one is WebKit's own error.
constexpr char kAnswerTag = '\x01';
constexpr char kErrorTag = '\x02';

// WebKit reads the message as a C string of UTF-8 and turns one that is not UTF-8 into no
// message at all, which the page would take for an answer of `undefined`: bytes that are not
// UTF-8 become U+FFFD. A NUL ends the text, as it always has for error texts; JSON answers
// escape theirs.
std::string reply_message(bool ok, std::string_view body) {
  body = body.substr(0, body.find('\0'));
  std::string out(1, ok ? kAnswerTag : kErrorTag);
  if (g_utf8_validate_len(body.data(), body.size(), nullptr)) {
    out += body;
  } else {
    char* valid = g_utf8_make_valid(body.data(), static_cast<gssize>(body.size()));
    out += valid;
    g_free(valid);
  }
  return out;
}

struct Delivery {
  WebKitScriptMessageReply* reply;
  std::string message;
};

gboolean deliver(gpointer data) {
  std::unique_ptr<Delivery> d(static_cast<Delivery*>(data));
  // WebKit passes the text on as it is, with no JavaScript value on this side; an answer for
  // a page that has been reloaded or closed meanwhile goes nowhere.
  webkit_script_message_reply_return_error_message(d->reply, d->message.c_str());
  webkit_script_message_reply_unref(d->reply);
  return G_SOURCE_REMOVE;
}

}  // namespace

void PendingReply::send(bool ok, std::string body) {
  if (sent_.exchange(true)) return;
  // WebKit objects are touched on the main loop only.
  g_main_context_invoke(nullptr, deliver, new Delivery{reply_, reply_message(ok, body)});
}

std::optional<std::string> string_member(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object) || !jsc_value_object_has_property(object, name))
    return std::nullopt;
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(v)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(v);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    out.emplace(data ? data : "", size);
    g_bytes_unref(bytes);
  }
  g_object_unref(v);
  return out;
}

GtkWindow* dialog_parent(ShellApp& app) {
  ShellWindow* main = find_window(app, "main");
  if (main) return main->window;
  return app.windows.empty() ? nullptr : app.windows.front()->window;
}

}  // namespace gtk
}  // namespace hullscope::platform
