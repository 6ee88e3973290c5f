#pragma once
// Shared by the files of the GTK shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace hullscope::platform {

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

struct ShellApp {
  ShellBuilder builder;
  AppContext context;
  ShellServices services;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows;
  std::optional<std::string> probe_script;  // the window test's, when it asked for one
};

namespace gtk {

// The pending reply of one script message. `send` may be called from any thread; the reply
// itself goes out on the main loop. A reply dropped without an answer rejects the page's
// call, because WebKit would otherwise resolve it with `undefined`.
// It keeps nothing of JavaScriptCore: WebKit makes the message's context itself and drops it
// once the messages pause, and a context kept past that (or one of the shell's own) puts a
// second VM on this thread, whose destruction crashes JavaScriptCore. So every answer goes
// back as the reply's error message, a plain string, tagged for the page's transport.
class PendingReply {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // ok: `body` is JSON text, which the bridge parses; otherwise the error text.
  void send(bool ok, std::string body);

 private:
  WebKitScriptMessageReply* reply_;
  std::atomic<bool> sent_{false};
};

// A string member of a message object; nothing when absent or of another type. Messages are
// read while their signal handler runs, never later.
std::optional<std::string> string_member(JSCValue* object, const char* name);

// The window dialogs are modal to.
GtkWindow* dialog_parent(ShellApp& app);

// Serves one message of the bridge's `dialog` area: {op, options (JSON text)}.
void handle_dialog_message(ShellApp& app, JSCValue* message, std::shared_ptr<PendingReply> reply);

}  // namespace gtk
}  // namespace hullscope::platform
