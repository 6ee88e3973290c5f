// Preloaded into the program by the window test: counts the JavaScript contexts (each one a VM
// of its own) alive in the window process through JavaScriptCore's C functions, which WebKit
// calls across libraries. WebKit makes one for script messages and drops it once they pause;
// a second one alive beside it is the state whose end crashes JavaScriptCore, so each time
// that happens a "[vm-watch] second" line goes to standard error, whether it crashes this run
// or not. A "[vm-watch] made" line for each new context shows the watch sees them at all.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

extern "C" {
struct OpaqueJSContext;
struct OpaqueJSContextGroup;
struct OpaqueJSClass;
using JSGlobalContextRef = OpaqueJSContext*;
}

namespace {

std::mutex lock;
std::map<JSGlobalContextRef, long>& holds() {
  static auto* counts = new std::map<JSGlobalContextRef, long>;  // outlives every static
  return *counts;
}

void say(const char* what, std::size_t alive) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "[vm-watch] %s (%zu alive)\n", what, alive);
  if (n > 0) (void)!write(2, line, static_cast<std::size_t>(n));
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The processes WebKit starts are not watched.
[[gnu::constructor]] void only_this_process() { unsetenv("LD_PRELOAD"); }

}  // namespace

extern "C" {

JSGlobalContextRef JSGlobalContextCreateInGroup(const OpaqueJSContextGroup* group,
                                                OpaqueJSClass* global_class) {
  static auto real = next<JSGlobalContextRef (*)(const OpaqueJSContextGroup*, OpaqueJSClass*)>(
      "JSGlobalContextCreateInGroup");
  JSGlobalContextRef made = real(group, global_class);
  std::lock_guard hold(lock);
  holds()[made] = 1;
  say(holds().size() > 1 ? "second" : "made", holds().size());
  return made;
}

// It may make its context through the one above; the context is counted once either way.
JSGlobalContextRef JSGlobalContextCreate(OpaqueJSClass* global_class) {
  static auto real = next<JSGlobalContextRef (*)(OpaqueJSClass*)>("JSGlobalContextCreate");
  JSGlobalContextRef made = real(global_class);
  std::lock_guard hold(lock);
  if (holds().try_emplace(made, 1).second)
    say(holds().size() > 1 ? "second" : "made", holds().size());
  return made;
}

JSGlobalContextRef JSGlobalContextRetain(JSGlobalContextRef context) {
  static auto real = next<JSGlobalContextRef (*)(JSGlobalContextRef)>("JSGlobalContextRetain");
  {
    std::lock_guard hold(lock);
    if (auto it = holds().find(context); it != holds().end()) ++it->second;
  }
  return real(context);
}

void JSGlobalContextRelease(JSGlobalContextRef context) {
  static auto real = next<void (*)(JSGlobalContextRef)>("JSGlobalContextRelease");
  {
    std::lock_guard hold(lock);
    if (auto it = holds().find(context); it != holds().end() && --it->second == 0)
      holds().erase(it);
  }
  real(context);
}
}
