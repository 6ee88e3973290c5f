#pragma once
// Runs a test inside a fresh temporary working folder, so that the relative "configs/..."
// paths never touch the source tree; the previous folder is restored afterwards.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct TempCwd {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path dir;

  TempCwd() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hullscope-cwd-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) std::abort();
    dir = made;
    std::filesystem::current_path(dir);
  }
  ~TempCwd() {
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir, ec);
  }
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;
};
