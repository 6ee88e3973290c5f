// The native dialogs behind the bridge's `dialog` area. Every dialog is modal to the window
// and answers asynchronously, so the event loop keeps serving the page meanwhile.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/files/fs.hpp"
#include "common/json/json_writer.hpp"
#include "platform/gtk/shell_internal.hpp"

namespace hullscope::platform::gtk {

namespace {

using Json = nlohmann::json;

std::string string_option(const Json& options, const char* name) {
  const auto it = options.find(name);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_option(const Json& options, const char* name) {
  const auto it = options.find(name);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// A chosen file as a JSON string; bytes of the name that are not UTF-8 become U+FFFD.
std::string path_json(const char* filename) {
  std::string out;
  common::append_json_string(out, common::path_text(std::filesystem::path(filename)));
  return out;
}

// The save dialog starts in the folder of `defaultPath` with its file name filled in; a bare
// file name, or a folder that is not there (any more), starts in the home folder.
void start_save_dialog(GtkFileChooser* chooser, const std::string& start) {
  std::filesystem::path folder, name;
  if (!start.empty() && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
    folder = start;
  } else {
    const std::filesystem::path p(start);
    folder = p.parent_path();
    name = p.filename();
  }
  if (folder.empty() || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) folder = g_get_home_dir();
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
}

struct FileDialog {
  std::shared_ptr<PendingReply> reply;
  bool multiple = false;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileDialog> state(static_cast<FileDialog*>(data));
  std::string answer = "null";  // cancelled
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (state->multiple) {
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      answer = "[";
      for (GSList* f = files; f; f = f->next) {
        if (f != files) answer += ',';
        answer += path_json(static_cast<const char*>(f->data));
      }
      answer += ']';
      g_slist_free_full(files, g_free);
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      answer = path_json(name);
      g_free(name);
    }
  }
  state->reply->send(true, std::move(answer));
  g_object_unref(dialog);
}

// A folder dialog opens in a real folder: GTK's own start is "Recent", where a typed location
// chooses nothing and the accept button stays insensitive. A known folder that still exists
// is shown selected in its parent, so Enter or the button takes it again; else the home
// folder. Either way a path typed in the location entry (Ctrl+L) is taken by Enter.
void start_folder_dialog(GtkFileChooser* chooser, const std::string& known) {
  if (!known.empty() && g_file_test(known.c_str(), G_FILE_TEST_IS_DIR) &&
      gtk_file_chooser_set_filename(chooser, known.c_str()))
    return;
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
}

// open: {title, directory, multiple, defaultPath, filters: [{name, extensions}]}
// save: {title, defaultPath, filters}
void show_file_dialog(ShellApp& app, const Json& options, bool save,
                      std::shared_ptr<PendingReply> reply) {
  const bool directory = !save && bool_option(options, "directory");
  const bool multiple = !save && bool_option(options, "multiple");
  const std::string title = string_option(options, "title");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), dialog_parent(app), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  const std::string start = string_option(options, "defaultPath");
  if (directory) {
    start_folder_dialog(chooser, start);
  } else if (save) {
    start_save_dialog(chooser, start);
  } else if (!start.empty()) {
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  if (const auto filters = options.find("filters");
      filters != options.end() && filters->is_array()) {
    for (const Json& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      const std::string name = string_option(f, "name");
      if (!name.empty()) gtk_file_filter_set_name(filter, name.c_str());
      if (const auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
        for (const Json& e : *ext)
          if (e.is_string())
            gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
  }

  auto* state = new FileDialog{std::move(reply), multiple};
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), state);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

struct MessageDialog {
  std::shared_ptr<PendingReply> reply;
  bool question = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageDialog> state(static_cast<MessageDialog*>(data));
  std::string answer = "null";
  if (state->question)
    answer = (response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK) ? "true" : "false";
  state->reply->send(true, std::move(answer));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// message / ask (yes, no) / confirm (ok, cancel): {message, title, kind: info|warning|error}
void show_message_dialog(ShellApp& app, const std::string& op, const Json& options,
                         std::shared_ptr<PendingReply> reply) {
  const bool question = op != "message";
  const std::string kind = string_option(options, "kind");
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                              : question        ? GTK_MESSAGE_QUESTION
                                                : GTK_MESSAGE_INFO;
  const GtkButtonsType buttons = op == "ask"       ? GTK_BUTTONS_YES_NO
                                 : op == "confirm" ? GTK_BUTTONS_OK_CANCEL
                                                   : GTK_BUTTONS_OK;
  GtkWidget* dialog = gtk_message_dialog_new(
      dialog_parent(app),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
      "%s", string_option(options, "message").c_str());
  std::string title = string_option(options, "title");
  if (title.empty()) title = app.context.product_name;
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* state = new MessageDialog{std::move(reply), question};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), state);
  gtk_widget_show(dialog);
}

}  // namespace

void handle_dialog_message(ShellApp& app, JSCValue* message, std::shared_ptr<PendingReply> reply) {
  const auto op = string_member(message, "op");
  if (!op) return reply->send(false, "dialog: the call names no dialog");
  const Json options =
      Json::parse(string_member(message, "options").value_or("{}"), nullptr, false);
  if (!options.is_object())
    return reply->send(false, "dialog." + *op + ": the options must be an object");
  if (*op == "open" || *op == "save")
    return show_file_dialog(app, options, *op == "save", std::move(reply));
  if (*op == "message" || *op == "ask" || *op == "confirm")
    return show_message_dialog(app, *op, options, std::move(reply));
  reply->send(false, "dialog." + *op + " not allowed");
}

}  // namespace hullscope::platform::gtk
