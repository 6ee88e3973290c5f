// Window test of the desktop program, run under xvfb-run by ctest:
//   window_check <path/to/hullscope>
// It checks from outside, as an X client: a start without a display exits with 101; a normal
// start, with a cache of the sample game, shows the window "main" with the versioned title and
// an inner size of 1200 × 675; the page loads from the embedded files, answers through the
// bridge and shows the cached weapons in its table with the count on the status line, a row
// click fills the weapon panels (the script probe.js, which the program runs when
// HULLSCOPE_SHELL_PROBE names it), and its
// fighters tab the wings with a radar and a sprite, and export_csv called through the bridge
// writes its file; the window's least size is set, and at 1200 × 675, 1024 × 700 and that
// size no two texts of the page are drawn over each other and each table, scrolled to the far
// right, shows its name column beside its last one; the window process lives through rounds
// of dialogs answered after pauses longer than WebKit's hold of its message context, with
// bursts of calls answered whole in between, and a reload while a dialog is open; a
// right-click beside the rows opens no menu of the web view; closing the window ends the
// process at once;
// WebKit keeps its data out of the program's data folder.
// HULLSCOPE_SCREENSHOTS=<folder> also saves the window at each size of the layout checks there.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

#include "../../bench/synthetic_install.hpp"
#include "commands/dispatch.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the test waits for anything the window or its page must do. Only a hang comes near
// it: a loaded machine may take minutes where an idle one takes a second, and no check here
// holds the window to a speed.
constexpr auto kGuard = 300s;

namespace {

// The version comes from package.json, as in the build.
std::string expected_title() {
  std::ifstream in(fs::path(HULLSCOPE_SOURCE_DIR) / "package.json");
  return "Voidfarer武器/舰船/战机分析工具 v" +
         nlohmann::json::parse(in).at("version").get<std::string>();
}
// The least inner size: the header's buttons in one row, and each of the three columns wide
// enough for its texts.
const std::pair<int, int> kLeast{1000, 600};
int failures = 0;

std::string size_text(std::pair<int, int> size) {
  return std::to_string(size.first) + "x" + std::to_string(size.second);
}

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

// Reads what the child writes for all of `span`.
void pump_for(Child& c, std::chrono::milliseconds span) {
  for (const auto until = Clock::now() + span; Clock::now() < until;) pump(c, 50ms);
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

// The window as drawn, into a PNG file.
void save_window(Display* d, Window w, const std::string& file) {
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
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
  gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, "compression", "9", nullptr);
  g_object_unref(pixbuf);
}

// The viewable windows right under the root: the program's window and any menu it pops up.
std::vector<Window> shown_windows(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  std::vector<Window> shown;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return shown;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      shown.push_back(children[i]);
  }
  if (children) XFree(children);
  return shown;
}

// A real right-click at a point of the window.
void right_click(Display* d, Window w, int x, int y) {
  int at_x = 0, at_y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &at_x, &at_y, &child);
  XTestFakeMotionEvent(d, -1, at_x, at_y, CurrentTime);
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  XFlush(d);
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

// The first whole "[probe] " line whose text starts with `head`, without the "[probe] ".
std::optional<std::string> probe_line(const std::string& out, const std::string& head = "") {
  for (size_t at = out.find("[probe] "); at != std::string::npos;
       at = out.find("[probe] ", at + 1)) {
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    const std::string text = out.substr(at + 8, end - at - 8);
    if (head.empty() ? !text.starts_with("layout ") : text.starts_with(head)) return text;
  }
  return std::nullopt;
}

// Adds "collisionClassByFighter" as the last member of a .wpn file (the game's dialect allows
// the trailing comma).
void add_long_raw_key(const fs::path& wpn) {
  std::ifstream in(wpn, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.insert(text.rfind('}'), "\t\"collisionClassByFighter\":\"PROJECTILE_FIGHTER\",\n");
  std::ofstream(wpn, std::ios::binary | std::ios::trunc) << text;
}

// The weapons list answer of load_from_dir for `game`, with the cache in `data`'s program
// folder, as the program would answer it; the failure's text otherwise.
std::pair<nlohmann::json, std::string> load_weapons(const fs::path& data, const fs::path& game) {
  const hullscope::commands::CommandContext context{
      .paths = {.data_dir = data / "hullscope"},
      .reveal_file = [](const fs::path&) -> hullscope::common::Result<void> { return {}; }};
  auto answer = std::make_shared<std::promise<hullscope::commands::Reply>>();
  auto reply = answer->get_future();
  hullscope::commands::InvokeBody body;
  body.json = nlohmann::json{{"args", {{"game_dir", game.string()}}}}.dump();
  if (!hullscope::commands::dispatch_command(
          context, "load_from_dir", std::move(body),
          [answer](hullscope::commands::Reply r) { answer->set_value(std::move(r)); }))
    return {nullptr, "load_from_dir is not a command"};
  const auto r = reply.get();
  if (!r.ok) return {nullptr, r.body};
  auto payload = nlohmann::json::parse(r.body, nullptr, false);
  if (!payload.is_object() || !payload["weapons"].is_array()) return {nullptr, r.body};
  return {std::move(payload), ""};
}

// Writes the cache of the sample game into the data folder, as an import through the page
// would, so that the window starts on a cached list (and opens no folder dialog). Answers the
// number of weapons, or the failure.
std::pair<int, std::string> seed_sample_cache(const fs::path& data, const fs::path& game) {
  const auto [payload, error] = load_weapons(data, game);
  if (payload.is_null()) return {-1, error};
  return {static_cast<int>(payload["weapons"].size()), ""};
}

// The characters of the odd folder name of the stress step: every kind the bridge carries,
// the same text as `stress.odd` of probe.js.
const std::string kOddName =
    " \"q\" 'a' \\ <b>&amp; \t\n\r \x01\x1f\x7f é¡ 中文 𝄞😀 \u2028\u2029 \ufeff\ufffd.";

void press_key(Display* d, Window w, KeySym key) {
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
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
    const auto code = wait_exit(c, kGuard);
    if (!code) kill_child(c);
    check(code == 101, "a start without a display exits with 101",
          code ? "exit " + std::to_string(*code) : "still running");
    check(c.err_text.starts_with("hullscope: "), "and says why on standard error", c.err_text);
  }

  // A copy of the sample game whose flak cannon carries a long raw key, which the layout
  // checks need beside its value in the details table.
  const fs::path game = root / "game";
  fs::copy(HULLSCOPE_SAMPLE_GAME, game, fs::copy_options::recursive);
  add_long_raw_key(game / "voidfarer-core/data/weapons/flak_cannon.wpn");
  const auto [weapon_count, seed_error] = seed_sample_cache(data, game);
  check(weapon_count > 0, "the sample game's weapons are cached", seed_error);
  // The stress step's folders beside it: the same game under the odd name, and a large game
  // whose list the test loads itself too, with a cache of its own.
  const fs::path odd_game = root / ("game" + kOddName);
  fs::copy(game, odd_game, fs::copy_options::recursive);
  const fs::path large_game = root / "game-large";
  hullscope::bench::write_synthetic_install(
      large_game, {.base_weapons = 600, .mods = 20, .weapons_per_mod = 60});
  const auto [large_list, large_error] = load_weapons(root / "expected", large_game);
  check(!large_list.is_null(), "the large game's list loads", large_error);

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
  env.push_back({"LD_PRELOAD", HULLSCOPE_VM_WATCH});
  Child c = spawn(exe, {"--display=:4242", "--name=other"}, env, work);

  std::optional<Window> window;
  std::optional<std::string> title;
  const auto deadline = Clock::now() + kGuard;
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

  // The page loads only once the window is up, and the probe waits for many states of the page
  // in turn (each within a limit of its own): a guard of its own, twice as long.
  std::optional<std::string> probe;
  const auto probe_deadline = Clock::now() + 2 * kGuard;
  while (Clock::now() < probe_deadline && !(probe = probe_line(c.out_text))) pump(c, 50ms);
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
    check(meta == game.string(), "page: meta names the cached game folder", meta);
    std::ifstream exported(work / "window-export.csv", std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(exported), {}};
    check(csv == "\xEF\xBB\xBF名称,简评\r\n\"Alpha, \"\"Mk II\"\"\",\"第一行\n第二行\"\r\n",
          "page: export_csv writes its file", csv);
  }

  // 3. The layout at the default size, at 1024 x 700 and at the least size the window allows:
  //    in each data tab, with a row selected, no two texts of the header, the title row, the
  //    table head, the details or the left column are drawn over each other and none wraps one
  //    character a line; the header keeps one row, the table starts right under the title row
  //    and reaches the pane's foot, columns wider than their pane show a horizontal bar that
  //    takes its own room (an overlay bar shows only under the pointer), and scrolled to the
  //    far right the table still shows its name column, apart from the last column.
  XSizeHints hints{};
  long supplied = 0;
  const bool hinted =
      XGetWMNormalHints(display, *window, &hints, &supplied) && (hints.flags & PMinSize);
  check(hinted && hints.min_width == kLeast.first && hints.min_height == kLeast.second,
        "the window's least inner size is " + size_text(kLeast),
        hinted ? size_text({hints.min_width, hints.min_height}) : "no least size");
  const char* shots = std::getenv("HULLSCOPE_SCREENSHOTS");
  for (const auto& size : {std::pair{1200, 675}, std::pair{1024, 700}, kLeast}) {
    const std::string name = size_text(size);
    if (size != std::pair{attributes.width, attributes.height}) {
      XResizeWindow(display, *window, size.first, size.second);
      XFlush(display);
    }
    std::optional<std::string> line;
    const auto until = Clock::now() + kGuard;
    while (Clock::now() < until && !(line = probe_line(c.out_text, "layout " + name + " ")))
      pump(c, 50ms);
    check(line.has_value(), "layout " + name + ": the page measures it", c.out_text);
    if (!line) continue;
    if (shots) {
      std::this_thread::sleep_for(300ms);  // the measured frame on the screen
      save_window(display, *window, std::string(shots) + "/window-" + name + ".png");
    }
    const auto tabs = nlohmann::json::parse(line->substr(8 + name.size()), nullptr, false);
    for (const char* tab : {"weapons", "ships", "fighters"}) {
      const auto t = tabs.is_object() && tabs.contains(tab) ? tabs[tab] : nlohmann::json::object();
      auto is = [&](const char* key, const nlohmann::json& want) {
        return t.contains(key) && t[key] == want;
      };
      const auto columns = t.value("columns", std::vector<int>{});
      const std::pair<bool, const char*> wants[] = {
          {is("overlaps", nlohmann::json::array()), "a text is drawn over another"},
          {is("narrow", nlohmann::json::array()), "a text wraps a character or two a line"},
          {is("key", true), "the long raw key is not drawn"},
          {is("header", 56), "the header is not one row"},
          {t.value("tableTop", 999) <= 50, "the table starts far below the title row"},
          {t.value("tableBottom", -1) >= 0, "the table runs past the pane's foot"},
          {columns.size() == 3 && columns[0] >= 310 && columns[1] >= 340 && columns[2] >= 278,
           "a column is too narrow"},
          {!t.value("wide", true) || t.value("bar", 0) > 0, "wide columns show no scroll bar"},
          {t.value("/farRight/name"_json_pointer, false) &&
               t.value("/farRight/last"_json_pointer, false) &&
               t.value("/farRight/apart"_json_pointer, false),
           "scrolled to the far right, the name and the last column are not both in view"},
      };
      std::string wrong;
      for (const auto& [ok, fault] : wants)
        if (!ok) wrong += std::string(fault) + "; ";
      check(wrong.empty(), "layout " + name + ", " + tab + ": every text apart and readable",
            wrong + t.dump());
    }
  }

  // 3b. Stress: rounds of a dialog that stays open across a pause longer than WebKit's hold
  //     of the context it makes for script messages, then a burst of calls (the large list,
  //     an error text of every kind of character, the cached meta), answered whole, then the
  //     dialog's answer; a last round reloads the page while its dialog is open, and the
  //     answer for the old page goes nowhere. The window process must live through all of
  //     it. HULLSCOPE_STRESS_ROUNDS gives the number of rounds before the last (3).
  {
    const char* rounds_text = std::getenv("HULLSCOPE_STRESS_ROUNDS");
    const int rounds = rounds_text ? std::atoi(rounds_text) : 3;
    std::optional<std::string> died;
    auto alive = [&] {
      int status = 0;
      if (!died && waitpid(c.pid, &status, WNOHANG) == c.pid)
        died = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                   : "exit " + std::to_string(WEXITSTATUS(status));
      return !died;
    };
    auto line = [&](const std::string& head, std::chrono::seconds limit) {
      std::optional<std::string> got;
      const auto until = Clock::now() + limit;
      while (Clock::now() < until && alive() && !(got = probe_line(c.out_text, head)))
        pump(c, 50ms);
      return got ? std::optional(got->substr(head.size())) : std::nullopt;
    };
    auto dialog = [&](std::chrono::seconds limit) {
      std::optional<Window> shown;
      const auto until = Clock::now() + limit;
      while (Clock::now() < until && alive() && !shown) {
        for (Window w : shown_windows(display))
          if (w != *window) shown = w;
        pump(c, 50ms);
      }
      return shown;
    };
    auto json = [](const std::optional<std::string>& text) {
      return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    };
    const std::string odd = odd_game.string();
    const nlohmann::json calls_ok = {{"list", true}, {"unknown", true}, {"meta", true}};
    for (int k = 0; k <= rounds && alive(); ++k) {
      const bool reload = k == rounds;
      const std::string round = "stress round " + std::to_string(k) + ": ";
      press_key(display, *window, reload ? XK_F10 : XK_F9);
      const auto kind = line("stress open " + std::to_string(k) + " ", kGuard);
      const auto shown = dialog(kGuard);
      if (!kind || !shown) {
        check(false, round + "a dialog opens", kind.value_or("no probe line"));
        break;
      }
      if (reload) {
        const bool reloaded = line("stress reloaded", kGuard).has_value();
        check(reloaded, round + "the page reloads while its dialog is open");
        close_window(display, *shown);
        pump_for(c, 1s);
        press_key(display, *window, XK_F9);
        const auto calls = json(line("stress after-reload ", kGuard));
        const nlohmann::json want = {
            {"list", large_list.is_null() ? 0 : large_list["weapons"].size()},
            {"unknown", true},
            {"meta", true}};
        check(calls == want,
              round + "the answer for the old page goes nowhere; the new one is answered",
              calls.dump());
        break;
      }
      if (k == 0) {
        const auto list = json(line("stress list ", kGuard));
        const bool whole = !list.is_null() && list == large_list;
        check(whole, round + "the large list answer arrives whole",
              whole ? std::to_string(large_list["weapons"].size()) + " weapons, " +
                          std::to_string(list.dump().size()) + " bytes"
                    : (list.is_null() ? "no list" : list.dump().substr(0, 300) + "…"));
      }
      const auto calls = json(line("stress burst " + std::to_string(k) + " ", kGuard));
      check(calls == calls_ok, round + "the calls after the pause are answered", calls.dump());
      // The save dialog takes its default by Enter; in the folder dialog, which starts with
      // the folder selected in its parent, Enter opens the folder and a second takes it. The
      // other dialogs are closed.
      if (*kind == "folder") {
        press_key(display, *shown, XK_Return);
        pump_for(c, 1s);
      }
      if (*kind == "folder" || *kind == "save")
        press_key(display, *shown, XK_Return);
      else
        close_window(display, *shown);
      const auto got = json(line("stress answer " + std::to_string(k) + " ", kGuard));
      nlohmann::json want = {{"resolved", nullptr}};
      if (*kind == "folder")
        want = {{"resolved", odd}, {"weapons", weapon_count}, {"cached", odd}};
      else if (*kind == "save")
        want = {{"resolved", odd + "-" + std::to_string(k) + ".csv"}};
      else if (*kind == "confirm")
        want = {{"resolved", false}};
      check(got == want, round + "the " + *kind + " dialog's answer arrives after the pause",
            got.dump());
    }
    // The watch preloaded into the program (vm_watch.cpp) sees the contexts WebKit makes for
    // the messages, and never a second one beside another: the state that ends in a crash,
    // whether or not this run crashed.
    const bool watched = c.err_text.find("[vm-watch] made") != std::string::npos;
    const bool second = c.err_text.find("[vm-watch] second") != std::string::npos;
    check(watched && !second,
          "stress: the window process never has two JavaScript contexts alive at once",
          !watched ? "the watch saw no context"
          : second ? "a second one was made beside one"
                   : "");
    check(alive(), "stress: the window process lives through every round",
          died.value_or("") + "\n" +
              c.err_text.substr(c.err_text.size() > 4000 ? c.err_text.size() - 4000 : 0));
    if (died) {
      XCloseDisplay(display);
      std::printf("window test FAILED\n");
      return 1;
    }
  }

  // 4. A right-click where the page has no menu of its own (a free spot of the filter box)
  //    opens no menu of the web view, whose "Reload" would restart the page.
  {
    const auto before = shown_windows(display);
    right_click(display, *window, 280, 160);
    pump_for(c, 1500ms);
    const auto after = shown_windows(display);
    check(after == before, "a right-click beside the rows opens no menu of the web view",
          std::to_string(after.size() - before.size()) + " more window(s) shown");
  }

  // 5. Closing the window ends the process at once, whatever still runs.
  close_window(display, *window);
  const auto closed_at = Clock::now();
  const auto code = wait_exit(c, kGuard);
  if (!code) kill_child(c);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed_at).count();
  check(code == 0, "closing the window ends the process",
        code ? "exit " + std::to_string(*code) + " after " + std::to_string(ms) + " ms"
             : "still running");

  // 6. WebKit's own data is not in the program's data folder (its cache folder is deleted
  //    by clear_cache): the folder holds the seeded cache, the lists the page's background
  //    loads cache beside it with their turns, the cache's lock file and load counter, and
  //    nothing else.
  std::vector<std::string> found;
  const std::vector<std::string> cache = {"hullscope/cache",
                                          "hullscope/cache/meta.json",
                                          "hullscope/cache/weapons.json",
                                          "hullscope/cache/ships.json",
                                          "hullscope/cache/fighters.json",
                                          "hullscope/cache/turns.json",
                                          "hullscope/cache.lock",
                                          "hullscope/cache.turn.json"};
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
