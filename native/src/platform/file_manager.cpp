/*
 * Shows a file in the desktop's file manager, first by a D-Bus request that can select it, then by
 * opening its parent folder. D-Bus errors are dropped because the fallback follows; only the
 * fallback's failure reaches the caller. Smart pointers release the GLib objects and strings on
 * every return.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace hullscope::platform {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
using GString_ = std::unique_ptr<char, GFreeDeleter>;

// Takes ownership of the error: the message is copied before the error that holds it is freed.
std::string take_message(GError* err) {
  std::string m = err && err->message ? err->message : "unknown error";
  g_clear_error(&err);
  return m;
}

// True when a file manager on the session bus took the request.
bool show_items_over_dbus(const char* uri) {
  GError* err = nullptr;
  GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err));
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri);
  // Blocks the calling thread until a reply or the default timeout (-1). The call consumes the
  // floating argument tuple, which also empties the builder, so neither is freed here. The last
  // string is an empty startup id.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
  if (!reply) {
    g_clear_error(&err);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

common::Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GString_ uri(g_file_get_uri(file.get()));
  if (show_items_over_dbus(uri.get())) return {};

  GPtr<GFile> parent(g_file_get_parent(file.get()));
  // The root folder "/" has no parent, so GIO gives null for it.
  if (!parent) return common::fail("the path has no parent folder");
  GString_ parent_uri(g_file_get_uri(parent.get()));
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(parent_uri.get(), nullptr, &err))
    return common::fail(take_message(err));
  return {};
}

}  // namespace hullscope::platform
