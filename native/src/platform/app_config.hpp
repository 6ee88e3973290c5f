#pragma once
// The application's fixed configuration: identity, its one window and the page it shows.
// Nothing here is read at run time.
#include <string>
#include <string_view>
#include <vector>

namespace hullscope::platform {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// "major.minor.patch" of plain decimal numbers; anything else is not a version.
constexpr bool parse_version(std::string_view text, Version& out) {
  int parts[3] = {0, 0, 0};
  int part = 0;
  bool digit_seen = false;
  for (char c : text) {
    if (c == '.') {
      if (!digit_seen || ++part > 2) return false;
      digit_seen = false;
    } else if (c >= '0' && c <= '9') {
      if (digit_seen && parts[part] == 0) return false;  // no leading zero
      if (parts[part] > 99999) return false;
      parts[part] = parts[part] * 10 + (c - '0');
      digit_seen = true;
    } else {
      return false;
    }
  }
  if (part != 2 || !digit_seen) return false;
  out = {parts[0], parts[1], parts[2]};
  return true;
}

std::string version_text(const Version& v);

// One window of the configuration; every setting not listed keeps the shell's default
// (placed by the system, decorated, resizable, visible and focused at start).
struct WindowConfig {
  std::string label;
  std::string page;  // a file of the embedded page, relative to its root
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;  // the least inner size the user can give it; 0: none
  int min_height = 0;
};

struct AppContext {
  std::string product_name;
  Version version;
  std::string identifier;
  std::string package_name;
  std::vector<WindowConfig> windows;
};

// Builds the configuration; it takes no input and cannot fail.
AppContext app_context();

}  // namespace hullscope::platform
