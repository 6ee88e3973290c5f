// Page test host: serves the embedded page files over HTTP on the loopback address and hands
// the page's command calls to the same dispatch_command as the desktop shell, so browser
// tests and scripts (curl) reach the real commands. Only the transport differs.
//
//   page_test_host [--port N]     N = 0 (the default) picks a free port
//
// The first line on standard output is the URL it listens on; the command log follows.
// Tests steer it through POST /dialog/next (the next dialog answer), POST /delay/<command>
// (hold back the next calls of a command for a time) and POST /hold/<command> with
// POST /release/<command> (hold them until the test lets them go; GET /held/<command> counts
// the calls waiting). A list load from a folder is held once it has begun, as on a slow
// installation.
#include <httplib.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "commands/dispatch.hpp"
#include "common/app_paths.hpp"
#include "common/files/cache_store.hpp"
#include "common/files/fs.hpp"
#include "common/log.hpp"
#include "platform/data_folder.hpp"
#include "platform/host_bridge.hpp"
#include "platform/page_files.hpp"

namespace hullscope::page_host {
extern const std::string_view http_transport_script;
}

namespace {

using namespace hullscope;

constexpr std::string_view kBridgePath = "/__hullscope/bridge.js";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json";

// The desktop shell injects the bridge as a user script; over HTTP the page gets it from a
// script element at the start of its head, so it still runs before every page script.
std::string with_bridge(std::string html) {
  const std::string tag = "<script src=\"" + std::string(kBridgePath) + "\"></script>";
  const size_t head = html.find("<head>");
  if (head == std::string::npos) return tag + html;
  return html.insert(head + 6, tag);
}

// Answers for the page's `dialog.open` and `dialog.save`, queued by the test before the page
// asks.
struct DialogQueue {
  std::mutex mutex;
  std::deque<std::string> answers;  // JSON texts: a string or null
};

// Holds back the next calls of a command, as a test asked (POST /delay/<command>), so that a
// slow load can be played on a small installation.
struct CallDelays {
  std::mutex mutex;
  std::map<std::string, std::deque<std::chrono::milliseconds>, std::less<>> pending;

  void add(const std::string& command, int calls, std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex);
    auto& waits = pending[command];
    waits.insert(waits.end(), static_cast<size_t>(calls), wait);
  }
  std::chrono::milliseconds take(const std::string& command) {
    std::lock_guard lock(mutex);
    const auto found = pending.find(command);
    if (found == pending.end() || found->second.empty()) return {};
    const auto wait = found->second.front();
    found->second.pop_front();
    return wait;
  }
};

// Holds the next calls of a command until the test releases them (POST /hold/<command>,
// POST /release/<command>), so that a test orders a slow load against its other work by
// events of its own rather than by time. The guard only keeps a forgotten hold from hanging a
// call for good.
struct CallHolds {
  static constexpr std::chrono::minutes kGuard{5};
  struct Command {
    int pending = 0;  // calls still to be held when they come
    int held = 0;     // calls waiting now
    uint64_t releases = 0;
  };
  std::mutex mutex;
  std::condition_variable released;
  std::map<std::string, Command, std::less<>> commands;

  void add(const std::string& command, int calls) {
    std::lock_guard lock(mutex);
    commands[command].pending += calls;
  }
  // Lets every waiting call of the command go, and drops the holds no call has taken yet.
  void release(const std::string& command) {
    {
      std::lock_guard lock(mutex);
      auto& c = commands[command];
      c.pending = 0;
      ++c.releases;
    }
    released.notify_all();
  }
  int held(const std::string& command) {
    std::lock_guard lock(mutex);
    const auto found = commands.find(command);
    return found == commands.end() ? 0 : found->second.held;
  }
  void wait_if_held(const std::string& command) {
    std::unique_lock lock(mutex);
    const auto found = commands.find(command);
    if (found == commands.end() || found->second.pending == 0) return;
    Command& c = found->second;
    --c.pending;
    ++c.held;
    const uint64_t round = c.releases;
    if (!released.wait_for(lock, kGuard, [&] { return c.releases != round; }))
      common::log_line("[page_test_host] a held call of " + command +
                       " goes on unreleased after 5 minutes");
    --c.held;
  }
};

// The command of each kind's load from a folder: such a call is held only once it has begun,
// after it noted what the cache held, as a slow scan would hold it; any other call before it
// runs.
std::string_view folder_load_command(std::string_view kind) {
  if (kind == "weapons") return "load_from_dir";
  if (kind == "ships") return "load_ships_from_dir";
  if (kind == "fighters") return "load_fighters_from_dir";
  return {};
}

bool is_folder_load(std::string_view command) {
  for (std::string_view kind : {"weapons", "ships", "fighters"})
    if (folder_load_command(kind) == command) return true;
  return false;
}

// Each connection is served on a thread of its own, which waits for its call's answer. A pool
// of a few threads would keep every later call out while that many wait long (for the cache's
// lock, held by another program), where the window's shell answers them all as they come.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
  void shutdown() override {}
};

// Another page in the same browser may post to the loopback port, and a rebinding name may
// even let it read the answers: only requests for our own address, from our own page or from
// no page at all (curl), reach the commands and files.
bool from_own_page(const httplib::Request& req, const std::string& authority) {
  if (req.get_header_value_count("Host") != 1 || req.get_header_value("Host") != authority)
    return false;
  const size_t origins = req.get_header_value_count("Origin");
  return origins == 0 || (origins == 1 && req.get_header_value("Origin") == "http://" + authority);
}

// httplib compresses a body set with set_content on the fly whenever the client accepts it,
// which costs seconds for the chart library in every page load. A sized content provider
// goes out as it is: the stored bytes, never compressed a second time.
void send_as_is(httplib::Response& res, std::string bytes, std::string_view type,
                std::string_view encoding = {}) {
  auto body = std::make_shared<const std::string>(std::move(bytes));
  if (!encoding.empty()) res.set_header("Content-Encoding", std::string(encoding));
  res.set_header("Vary", "Accept-Encoding");
  res.set_content_provider(body->size(), std::string(type),
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

// Whether the request's Accept-Encoding lists "br" with a weight above zero.
bool accepts_brotli(const httplib::Request& req) {
  std::string header;
  for (const char c : req.get_header_value("Accept-Encoding"))
    if (c != ' ' && c != '\t')
      header += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = header;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item == "br") return true;
    if (!item.starts_with("br;q=")) continue;
    const std::string_view weight = item.substr(5);
    if (weight.find_first_not_of("0.") != std::string_view::npos) return true;
  }
  return false;
}

int usage() {
  std::fputs("usage: page_test_host [--port N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--port" || i + 1 >= argc) return usage();
    const std::string_view value = argv[++i];
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535)
      return usage();
  }

  // reveal_file must not open a file manager on a test machine: the request is logged.
  // The folders are found once, as the desktop program finds them.
  static const commands::CommandContext context{
      .paths = platform::app_paths_from_environment(),
      .reveal_file = [](const std::filesystem::path& p) -> common::Result<void> {
        common::log_line("[page_test_host] reveal_file " + common::path_text(p));
        return {};
      }};
  static const std::string bridge = platform::host_bridge_script(page_host::http_transport_script);
  static DialogQueue dialogs;
  static CallDelays delays;
  static CallHolds holds;
  common::set_load_start_hook_for_testing([](std::string_view kind, const std::string&) {
    const std::string command(folder_load_command(kind));
    holds.wait_if_held(command);
    if (const auto wait = delays.take(command); wait.count() > 0) std::this_thread::sleep_for(wait);
  });

  httplib::Server server;
  server.new_task_queue = [] { return new ThreadPerConnection; };
  // An answer goes out as two writes, its head and its body: with Nagle's algorithm the body
  // waits for the peer's delayed ACK of the head (some 40 ms) on a reused connection. Set on the
  // listening socket, which the accepted ones inherit.
  server.set_tcp_nodelay(true);

  server.Get(std::string(kBridgePath), [](const httplib::Request&, httplib::Response& res) {
    send_as_is(res, bridge, "text/javascript");
  });

  // Before the page files, whose route takes every other GET.
  // How many calls of the command wait for a release now, as a JSON number.
  server.Get(R"(/held/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(holds.held(req.matches[1])), kJson);
  });

  server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    const platform::PageFileEntry* entry = platform::find_page_file(req.path);
    if (!entry) {
      res.status = 404;
      res.set_content("not found: " + req.path, kText);
      return;
    }
    const std::string_view type = platform::page_mime_type(entry->path);
    // index.html changes on the way (the bridge's script element), so it goes out unpacked.
    const bool is_index = entry->path == "/index.html";
    if (!is_index && accepts_brotli(req)) {
      const auto* data = reinterpret_cast<const char*>(entry->brotli.data());
      send_as_is(res, std::string(data, entry->brotli.size()), type, "br");
      return;
    }
    auto bytes = platform::unpack_page_file(*entry);
    if (!bytes) {
      res.status = 500;
      res.set_content(bytes.error().message, kText);
      return;
    }
    if (is_index) *bytes = with_bridge(std::move(*bytes));
    send_as_is(res, std::move(*bytes), type);
  });

  server.Post(R"(/invoke/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    if (!is_folder_load(name)) {
      holds.wait_if_held(name);
      if (const auto wait = delays.take(name); wait.count() > 0) std::this_thread::sleep_for(wait);
    }
    commands::InvokeBody body;
    if (req.get_header_value("Content-Type").starts_with("application/octet-stream"))
      body.raw_bytes = true;
    else if (!req.body.empty())
      body.json = req.body;

    auto promise = std::make_shared<std::promise<commands::Reply>>();
    auto answer = promise->get_future();
    const bool handled = commands::dispatch_command(context, name, std::move(body),
                                                    [promise](commands::Reply reply) {
                                                      try {
                                                        promise->set_value(std::move(reply));
                                                      } catch (const std::future_error&) {
                                                        // A second answer of one call is a fault of
                                                        // the command; the first one stands.
                                                      }
                                                    });
    promise.reset();  // from here on only the responder holds it, so a lost answer shows
    if (!handled) {
      res.status = 404;
      res.set_content(platform::command_not_found_text(name), kText);
      return;
    }
    try {
      commands::Reply reply = answer.get();
      res.status = reply.ok ? 200 : 422;
      send_as_is(res, std::move(reply.body), reply.ok ? kJson : kText);
    } catch (const std::future_error&) {
      res.status = 500;
      res.set_content("the command " + name + " ended without an answer", kText);
    }
  });

  server.Post("/dialog/next", [](const httplib::Request& req, httplib::Response& res) {
    const auto value = nlohmann::json::parse(req.body, nullptr, false);
    if (value.is_discarded() || !(value.is_string() || value.is_null())) {
      res.status = 400;
      res.set_content("the body must be a JSON string or null", kText);
      return;
    }
    std::lock_guard lock(dialogs.mutex);
    dialogs.answers.push_back(value.dump());
    res.status = 204;
  });

  // {"calls": N, "ms": M}: each of the next N calls of the command waits M ms before it runs.
  server.Post(R"(/delay/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    const auto value = nlohmann::json::parse(req.body, nullptr, false);
    const auto count = [&](const char* key) -> int {
      if (!value.is_object() || !value.contains(key) || !value[key].is_number_integer()) return -1;
      const auto n = value[key].get<int64_t>();
      return n >= 0 && n <= 600000 ? static_cast<int>(n) : -1;
    };
    const int calls = count("calls");
    const int ms = count("ms");
    if (calls < 0 || ms < 0) {
      res.status = 400;
      res.set_content("the body must be {\"calls\": N, \"ms\": M} with whole numbers from 0",
                      kText);
      return;
    }
    delays.add(req.matches[1], calls, std::chrono::milliseconds(ms));
    res.status = 204;
  });

  // An empty body holds the next call, {"calls": N} the next N; the answer comes at once.
  server.Post(R"(/hold/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    int calls = 1;
    if (!req.body.empty()) {
      const auto value = nlohmann::json::parse(req.body, nullptr, false);
      const bool ok = value.is_object() && value.contains("calls") &&
                      value["calls"].is_number_integer() && value["calls"].get<int64_t>() >= 1 &&
                      value["calls"].get<int64_t>() <= 1000;
      if (!ok) {
        res.status = 400;
        res.set_content("the body must be empty or {\"calls\": N} with N from 1", kText);
        return;
      }
      calls = value["calls"].get<int>();
    }
    holds.add(req.matches[1], calls);
    res.status = 204;
  });

  server.Post(R"(/release/(.+))", [](const httplib::Request& req, httplib::Response& res) {
    holds.release(req.matches[1]);
    res.status = 204;
  });

  server.Post(R"(/dialog/(open|save|message|ask|confirm))",
              [](const httplib::Request& req, httplib::Response& res) {
                const std::string op = req.matches[1];
                common::log_line("[page_test_host] dialog." + op + " " + req.body);
                std::string answer = (op == "ask" || op == "confirm") ? "false" : "null";
                if (op == "open" || op == "save") {
                  std::lock_guard lock(dialogs.mutex);
                  if (!dialogs.answers.empty()) {
                    answer = std::move(dialogs.answers.front());
                    dialogs.answers.pop_front();
                  }
                }
                res.set_content(answer, kJson);
              });

  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "page_test_host: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  static const std::string authority = "127.0.0.1:" + std::to_string(bound);
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (from_own_page(req, authority)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden", kText);
    return httplib::Server::HandlerResponse::Handled;
  });
  common::log_line("http://" + authority + "/");
  if (!server.listen_after_bind()) {
    std::fputs("page_test_host: the server stopped\n", stderr);
    return 1;
  }
  return 0;
}
