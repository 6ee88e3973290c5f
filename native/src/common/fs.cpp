#include "common/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "common/text.hpp"

namespace hullscope::common {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

namespace {

Result<void> ensure_parent(const fs::path& path) {
  auto parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  if (fs::status(parent, ec).type() == fs::file_type::directory) return {};
  fs::create_directories(parent, ec);
  if (ec) return fail(ec.message());
  return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// Writes into a fresh temporary file beside `path`; returns its path.
Result<fs::path> write_temp(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned long> counter{0};
  fs::path tmp = path;
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno_text(errno));
  auto written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(tmp.c_str());
    return fail(written.error());
  }
  return tmp;
}

}  // namespace

Result<std::string> read_file_bytes(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(errno_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::string> read_text_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Result<void> write_file_with_parent(const fs::path& path, std::string_view bytes) {
  if (auto p = ensure_parent(path); !p) return p;
  auto tmp = write_temp(path, bytes);
  if (!tmp) return fail(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp->c_str());
    return fail(errno_text(err));
  }
  return {};
}

Result<void> write_new_file_with_parent(const fs::path& path, std::string_view bytes) {
  if (auto p = ensure_parent(path); !p) return p;
  auto tmp = write_temp(path, bytes);
  if (!tmp) return fail(tmp.error());
  // link() refuses to replace an existing name, so a file that appeared meanwhile stays.
  int rc = ::link(tmp->c_str(), path.c_str());
  int err = errno;
  ::unlink(tmp->c_str());
  if (rc != 0) return fail(errno_text(err));
  return {};
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace hullscope::common
