// Window test of the desktop program, run under xvfb-run by ctest:
//   window_check <path/to/hullscope>
// It checks from outside, as an X client: a start without a display exits with 101; a normal
// start, with a cache of the sample game, shows the window "main" with the versioned title and
// an inner size of 1200 × 675; the page loads from the embedded files, answers through the
// bridge and shows the cached weapons in its table with the count on the status line, a row
// click fills the weapon panels (the script probe.js, which the program runs when
// HULLSCOPE_SHELL_PROBE names it), and its
// fighters tab the wings with a radar and a sprite, and export_csv called through the bridge
// writes its file; closing the window ends the process at once;
// WebKit keeps its data out of the program's data folder.
// HULLSCOPE_SCREENSHOT=<file.png> also saves the screen once the page has loaded.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/dispatch.hpp"
#include "platform/data_folder.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The version comes from package.json, as in the build.
std::string expected_title() {
  std::ifstream in(fs::path(HULLSCOPE_SOURCE_DIR) / "package.json");
  return "Voidfarer武器/舰船/战机分析工具 v" +
         nlohmann::json::parse(in).at("version").get<std::string>();
}
int failures = 0;

void check(bool ok, const std::string& what, const std::string& detail = "") {
  std::printf("%s: %s%s%s\n", ok ? "ok" : "FAIL", what.c_str(), detail.empty() ? "" : " -- ",
              detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::string out_text, err_text;
};

// Environment changes: a value sets the variable, nothing removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

Child spawn(const std::string& exe, const std::vector<std::string>& args, const EnvChanges& env,
            const fs::path& cwd) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  c.out = out[0];
  c.err = err[0];
  return c;
}

// Reads what the child wrote, for at most `wait`.
void pump(Child& c, std::chrono::milliseconds wait) {
  pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
  if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return;
  char buf[65536];
  for (int i = 0; i < 2; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n > 0) (i == 0 ? c.out_text : c.err_text).append(buf, static_cast<size_t>(n));
  }
}

std::optional<int> wait_exit(Child& c, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
      pump(c, 0ms);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pump(c, 10ms);
  }
  return std::nullopt;
}

void kill_child(Child& c) {
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
}

std::optional<std::string> utf8_property(Display* d, Window w, const char* name) {
  Atom prop = XInternAtom(d, name, False), type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 4096, False, AnyPropertyType, &type, &format, &count, &rest,
                         &data) != Success ||
      !data)
    return std::nullopt;
  std::string s(reinterpret_cast<char*>(data), count);
  XFree(data);
  return s;
}

std::optional<unsigned long> cardinal_property(Display* d, Window w, const char* name) {
  Atom prop = XInternAtom(d, name, False), type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &rest,
                         &data) != Success ||
      !data)
    return std::nullopt;
  std::optional<unsigned long> v;
  if (count == 1 && format == 32) v = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return v;
}

// The mapped top-level window of the process, if it has one yet.
std::optional<Window> find_window(Display* d, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (cardinal_property(d, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

void save_screen(Display* d, const std::string& file) {
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* image = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return;
  std::vector<guchar> rgb(static_cast<size_t>(a.width) * a.height * 3);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      guchar* o = &rgb[(static_cast<size_t>(y) * a.width + x) * 3];
      o[0] = (p >> 16) & 0xff;
      o[1] = (p >> 8) & 0xff;
      o[2] = p & 0xff;
    }
  XDestroyImage(image);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, a.width,
                                               a.height, a.width * 3, nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

void close_window(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

std::optional<std::string> probe_line(const std::string& out) {
  const size_t at = out.find("[probe] ");
  if (at == std::string::npos) return std::nullopt;
  const size_t end = out.find('\n', at);
  if (end == std::string::npos) return std::nullopt;
  return out.substr(at + 8, end - at - 8);
}

// Writes the cache of the sample game into the data folder, as an import through the page
// would, so that the window starts on a cached list (and opens no folder dialog). Answers the
// number of weapons, or the failure.
std::pair<int, std::string> seed_sample_cache(const fs::path& data) {
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  static const hullscope::commands::CommandContext context{
      .paths = hullscope::platform::app_paths_from_environment(),
      .reveal_file = [](const fs::path&) -> hullscope::common::Result<void> { return {}; }};
  auto answer = std::make_shared<std::promise<hullscope::commands::Reply>>();
  auto reply = answer->get_future();
  hullscope::commands::InvokeBody body;
  body.json = nlohmann::json{{"args", {{"game_dir", HULLSCOPE_SAMPLE_GAME}}}}.dump();
  if (!hullscope::commands::dispatch_command(
          context, "load_from_dir", std::move(body),
          [answer](hullscope::commands::Reply r) { answer->set_value(std::move(r)); }))
    return {-1, "load_from_dir is not a command"};
  const auto r = reply.get();
  if (!r.ok) return {-1, r.body};
  const auto payload = nlohmann::json::parse(r.body, nullptr, false);
  if (!payload.is_object() || !payload["weapons"].is_array()) return {-1, r.body};
  return {static_cast<int>(payload["weapons"].size()), ""};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_check <path/to/hullscope>\n", stderr);
    return 2;
  }
  const std::string exe = fs::absolute(argv[1]).string();
  const std::string title_wanted = expected_title();
  char pattern[] = "/tmp/hullscope-window-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path data = root / "data", work = root / "work";
  fs::create_directories(data);
  fs::create_directories(work);
  const EnvChanges base = {{"XDG_DATA_HOME", data.string()},
                           {"XDG_CACHE_HOME", (root / "cache").string()},
                           {"XDG_CONFIG_HOME", (root / "config").string()}};

  // 1. Without a display the start fails: exit code 101 and a message on standard error.
  {
    EnvChanges env = base;
    env.push_back({"DISPLAY", std::nullopt});
    env.push_back({"WAYLAND_DISPLAY", std::nullopt});
    Child c = spawn(exe, {}, env, work);
    const auto code = wait_exit(c, 30s);
    if (!code) kill_child(c);
    check(code == 101, "a start without a display exits with 101",
          code ? "exit " + std::to_string(*code) : "still running");
    check(c.err_text.starts_with("hullscope: "), "and says why on standard error", c.err_text);
  }

  const auto [weapon_count, seed_error] = seed_sample_cache(data);
  check(weapon_count > 0, "the sample game's weapons are cached", seed_error);

  // 2. A normal start. The arguments would point GTK at a display that does not exist if
  //    they were read; they must change nothing.
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    check(false, "the X server of xvfb-run is reachable");
    return 1;
  }
  // Windows of other clients may vanish between listing and querying them; such a request
  // then just fails (Xlib's default handler would end the test).
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EnvChanges env = base;
  env.push_back({"HULLSCOPE_SHELL_PROBE", HULLSCOPE_WINDOW_PROBE});
  Child c = spawn(exe, {"--display=:4242", "--name=other"}, env, work);

  std::optional<Window> window;
  std::optional<std::string> title;
  const auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    pump(c, 50ms);
    if (!window) window = find_window(display, c.pid);
    if (window) {
      title = utf8_property(display, *window, "_NET_WM_NAME");
      if (title == title_wanted) break;
    }
    int status;
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) break;
  }
  check(window.has_value(), "the window appears", c.err_text);
  if (!window) {
    kill_child(c);
    return 1;
  }
  check(title == title_wanted, "the title carries the version", title.value_or("(none)"));
  XWindowAttributes attributes;
  XGetWindowAttributes(display, *window, &attributes);
  check(attributes.width == 1200 && attributes.height == 675, "the inner size is 1200 x 675",
        std::to_string(attributes.width) + " x " + std::to_string(attributes.height));

  std::optional<std::string> probe;
  while (Clock::now() < deadline && !(probe = probe_line(c.out_text))) pump(c, 50ms);
  check(probe.has_value(), "the page answers the probe", c.out_text + c.err_text);
  if (probe) {
    const auto got = nlohmann::json::parse(*probe, nullptr, false);
    const auto want = nlohmann::json::parse(R"({
      "title": "Hullscope",
      "inner": [1200, 675],
      "tab": "weapons",
      "echarts": "object",
      "columns": "350px 428px 350px",
      "resizerSelect": "none",
      "module": true,
      "weapons": {"rows": )" + std::to_string(weapon_count) +
                                            R"(, "status": "共 )" + std::to_string(weapon_count) +
                                            R"( 条；支持筛选/导出",
                  "details": true, "chart": true, "sprite": true, "menu": 2},
      "ships": {"rows": 9, "sprite": true, "radar": true},
      "export": {"resolved": null},
      "unknown": {"rejected": "Command no_such_command not found", "type": "string"},
      "fileManager": {"rejected": "fileManager.revealItemInDir not allowed", "type": "string"},
      "stays": "hullscope://app/index.html"
    })");
    for (const auto& [key, value] : want.items()) {
      const bool same = got.is_object() && got.contains(key) && got[key] == value;
      check(same, "page: " + key,
            same ? "" : "got " + (got.is_object() && got.contains(key) ? got[key].dump() : *probe));
    }
    const auto fighters =
        got.is_object() && got.contains("fighters") ? got["fighters"] : nlohmann::json();
    const int wings = fighters.is_object() ? fighters.value("rows", 0) : 0;
    check(wings > 0 &&
              fighters.value("status", "") ==
                  "共 " + std::to_string(wings) + " 条战机；支持筛选/导出" &&
              fighters.value("sprite", false) && fighters.value("chart", false),
          "page: the fighters tab shows its wings, a radar and a sprite", fighters.dump());
    const auto meta =
        got.is_object() ? got.value("/meta/resolved/game_dir"_json_pointer, std::string()) : "";
    check(meta == HULLSCOPE_SAMPLE_GAME, "page: meta names the cached game folder", meta);
    std::ifstream exported(work / "window-export.csv", std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(exported), {}};
    check(csv == "\xEF\xBB\xBF名称,简评\r\n\"Alpha, \"\"Mk II\"\"\",\"第一行\n第二行\"\r\n",
          "page: export_csv writes its file", csv);
  }
  if (const char* shot = std::getenv("HULLSCOPE_SCREENSHOT")) {
    std::this_thread::sleep_for(1s);  // let the first frames paint
    save_screen(display, shot);
  }

  // 3. Closing the window ends the process at once, whatever still runs.
  close_window(display, *window);
  const auto closed_at = Clock::now();
  const auto code = wait_exit(c, 5s);
  if (!code) kill_child(c);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed_at).count();
  check(code == 0, "closing the window ends the process",
        code ? "exit " + std::to_string(*code) + " after " + std::to_string(ms) + " ms"
             : "still running");

  // 4. WebKit's own data is not in the program's data folder (its cache folder is deleted
  //    by clear_cache): the folder holds the seeded cache, the lists the page's background
  //    loads cache beside it, the cache's lock file, and nothing else.
  std::vector<std::string> found;
  const std::vector<std::string> cache = {"hullscope/cache",
                                          "hullscope/cache/meta.json",
                                          "hullscope/cache/weapons.json",
                                          "hullscope/cache/ships.json",
                                          "hullscope/cache/fighters.json",
                                          "hullscope/cache.lock"};
  if (fs::exists(data / "hullscope"))
    for (const auto& e : fs::recursive_directory_iterator(data / "hullscope")) {
      const std::string entry = fs::relative(e.path(), data).string();
      if (std::find(cache.begin(), cache.end(), entry) == cache.end()) found.push_back(entry);
    }
  check(found.empty(), "nothing of WebKit in the data folder", [&] {
    std::string s;
    for (auto& f : found) s += f + " ";
    return s;
  }());

  XCloseDisplay(display);
  fs::remove_all(root);
  std::printf("%s\n", failures ? "window test FAILED" : "window test passed");
  return failures ? 1 : 0;
}
