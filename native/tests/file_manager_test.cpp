/*
 * Runs reveal_in_file_manager against a private D-Bus session bus, so the desktop of the machine
 * running the tests plays no part. The fixture starts the bus, points the XDG variables at an
 * empty folder and can put a fake file manager on the bus. The call under test runs on a second
 * thread while the test thread pumps the GLib main context, where the fake answers and records
 * what it was sent. Without the fake, the tests check the fallback, which opens the parent folder
 * in its default application.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private session bus, and on it, when asked, a file manager that records ShowItems.
class FileManagerBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder;
    // this includes the child of the exit test, which runs SetUp again.
    dir_ = fs::temp_directory_path() / ("hullscope-fm-" + std::to_string(::getpid()));
    // An earlier process with the same id may have left its folder behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "xdg");
    // No desktop files anywhere: the fallback finds no default handler.
    for (const char* var : kXdgVars) {
      const char* old = std::getenv(var);
      // Copied before setenv, which may invalidate the pointer from getenv. An empty optional
      // means the variable was not set at all, which differs from set but empty.
      saved_.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
      setenv(var, (dir_ / "xdg").c_str(), 1);
    }
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starts the daemon and sets DBUS_SESSION_BUS_ADDRESS, which is how code that asks for the
    // session bus reaches this one.
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    // The name and the connection are released while the bus is still up. Both are unset in tests
    // that never called serve_file_manager.
    if (owner_) g_bus_unown_name(owner_);
    if (conn_) g_object_unref(conn_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    fs::remove_all(dir_);
    // Relies on saved_ having one entry per variable, in the order of kXdgVars.
    for (size_t i = 0; i < std::size(kXdgVars); ++i) {
      if (saved_[i])
        setenv(kXdgVars[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kXdgVars[i]);
    }
  }

  void serve_file_manager() {
    static const char xml[] =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    // A connection of its own, so the fake is a separate peer on the bus, like a real file
    // manager.
    conn_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(conn_, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method,
           GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
          // Runs on the test thread, from the main context that pump_until iterates, so shown_ and
          // startup_id_ need no lock.
          auto* t = static_cast<FileManagerBus*>(self);
          if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* it = nullptr;
            const char* startup = nullptr;
            // "as" allocates an iterator that has to be freed below, while "&s" only borrows the
            // string from params. Both strings are therefore copied into the fixture.
            g_variant_get(params, "(as&s)", &it, &startup);
            const char* uri = nullptr;
            while (g_variant_iter_next(it, "&s", &uri)) t->shown_.push_back(uri);
            g_variant_iter_free(it);
            t->startup_id_ = startup;
          }
          // The empty reply ends the caller's wait; without it the call would run into its
          // timeout.
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is registered before the name is requested, so whoever sees the name on the bus
    // also finds the object behind it.
    g_dbus_connection_register_object(conn_, "/org/freedesktop/FileManager1", info->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    owner_ = g_bus_own_name_on_connection(
        conn_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<FileManagerBus*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    // The name is acquired asynchronously and the callback needs the main context, so a test that
    // went on at once might find no owner.
    pump_until([this] { return owned_; });
  }

  // Runs the main context (where the fake file manager answers) until `done`; the time limit
  // is a guard against a hang only.
  template <class F>
  void pump_until(F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The iteration does not block, so both the condition and the time limit are looked at again
    // even when no event arrives.
    while (!done() && std::chrono::steady_clock::now() < until)
      g_main_context_iteration(nullptr, FALSE);
    // Asks once more, so `done` has to be callable repeatedly and keep answering true.
    ASSERT_TRUE(done());
  }

  hullscope::common::Result<void> reveal(const fs::path& p) {
    // The fake answers on the test thread, so a call waiting for its reply there would never get
    // one. launch::async rules out a deferred start, for which wait_for would never report ready.
    auto f = std::async(std::launch::async,
                        [p] { return hullscope::platform::reveal_in_file_manager(p); });
    pump_until(
        [&] { return f.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready; });
    return f.get();
  }

  // Covers the user's and the system's folders, for both data and configuration, so no installed
  // application or default handler is found.
  static constexpr const char* kXdgVars[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                             "XDG_CONFIG_DIRS"};
  std::vector<std::optional<std::string>> saved_;
  fs::path dir_;
  GTestDBus* bus_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  guint owner_ = 0;
  bool owned_ = false;
  std::vector<std::string> shown_;
  // A value no call sends here, so an empty startup id that was received can be told from no call
  // at all.
  std::string startup_id_ = "unset";
};

}  // namespace

TEST_F(FileManagerBus, ShowItemsGetsTheFileUri) {
  serve_file_manager();
  // A space, a non-ASCII character and a "#", which would start a fragment if it were left bare in
  // a URI.
  const fs::path file = dir_ / "a b" / "中 #1.png";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  auto r = reveal(file);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(shown_.size(), 1u);
  // Each UTF-8 byte is escaped on its own, so 中 becomes %E4%B8%AD, while the slashes stay. dir_ is
  // inserted as it is, which holds as long as the temporary path has nothing to escape.
  EXPECT_EQ(shown_[0], "file://" + dir_.native() + "/a%20b/%E4%B8%AD%20%231.png");
  EXPECT_EQ(startup_id_, "");
}

// Run in a process of its own: GIO keeps what it has read of the desktop's applications for
// the life of the process.
TEST_F(FileManagerBus, WithoutAFileManagerTheFolderOpensInItsDefaultApplication) {
  // In this style the child starts the test program afresh and runs this test from SetUp on,
  // instead of continuing from a fork with GIO's state already filled.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const fs::path opened = dir_ / "opened";
        const fs::path opener = dir_ / "open-folder";
        // Written aside and renamed, so the folder is read whole or not at all.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.native()
                              << ".part' && mv '" << opened.native() << ".part' '"
                              << opened.native() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        fs::create_directories(dir_ / "xdg" / "applications");
        std::ofstream(dir_ / "xdg" / "applications" / "folder-opener.desktop")
            << "[Desktop Entry]\nType=Application\nName=Folders\nExec=" << opener.native()
            << " %f\nMimeType=inode/directory;\n";
        std::ofstream(dir_ / "xdg" / "mimeapps.list")
            << "[Default Applications]\ninode/directory=folder-opener.desktop\n";
        const fs::path file = dir_ / "a b" / "x.csv";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";

        auto r = reveal(file);
        if (!r) {
          std::fprintf(stderr, "reveal failed: %s\n", r.error().message.c_str());
          // A code of its own: 2 means the call failed, 1 that the wrong folder or none was
          // opened.
          std::exit(2);
        }
        // The opener runs on its own; wait for what it writes (a guard against a hang only).
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::string got;
        while (got.empty() && std::chrono::steady_clock::now() < until) {
          // Until the opener's rename the file does not exist, so the read gives an empty string
          // and the loop goes on.
          std::ifstream in(opened);
          got.assign(std::istreambuf_iterator<char>(in), {});
          if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "opened: %s\n", got.c_str());
        std::exit(got == file.parent_path().native() && shown_.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FileManagerBus, WithoutAFileManagerOrAFolderApplicationTheFallbacksErrorIsAnswered) {
  // Nobody owns the name and no handler for folders exists: the fallback's own error.
  auto r = reveal(dir_);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_TRUE(shown_.empty());
  // This text is the function's own and can be compared exactly, while the fallback's error above
  // is only checked for not being empty.
  auto root = reveal("/");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().message, "the path has no parent folder");
}
