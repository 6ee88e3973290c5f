/*
 * Reads and writes whole files, handing back system call failures as texts. A read checks type and
 * size on the open descriptor, then fills a buffer that stops one byte past the cap. A write puts
 * its bytes in a flushed temporary beside the target, then renames it over the target, or links it
 * where an existing file must stay. The temporary's name carries the process id, which
 * temporary_owner parses back.
 */
#include "common/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "common/text.hpp"

namespace hullscope::common {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

namespace {

Result<void> ensure_parent(const fs::path& path) {
  auto parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  // status follows links, so a link to a folder passes; its error is dropped because
  // create_directories reports its own.
  if (fs::status(parent, ec).type() == fs::file_type::directory) return {};
  fs::create_directories(parent, ec);
  if (ec) return fail(ec.message());
  return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked: if 6 of 10 go out, the next round sends 4 from offset
    // 6.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

constexpr std::string_view kTempMark = ".tmp.";

// The hook has no lock, so set it only while no other thread is writing.
std::function<int(const fs::path&)>& write_fault() {
  static std::function<int(const fs::path&)> fault;
  return fault;
}

}  // namespace

void set_write_fault_for_testing(std::function<int(const fs::path& target)> fault) {
  write_fault() = std::move(fault);
}

Result<fs::path> write_temporary_beside(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned long> counter{0};
  fs::path tmp = path;
  // The pid separates processes and the atomic counter separates calls: "a.json" becomes
  // "a.json.tmp.412.0" in process 412. Should that name exist already, O_EXCL fails the open
  // instead of overwriting it.
  tmp += std::string(kTempMark) + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno_text(errno));
  Result<void> written;
  if (int err = write_fault() ? write_fault()(path) : 0; err != 0)
    written = fail(errno_text(err));
  else
    written = write_all(fd, bytes);
  // Flushed, so a crash after the rename that follows cannot leave an empty file in place.
  if (written && ::fsync(fd) != 0) written = fail(errno_text(errno));
  // Closes after a failed write too, but keeps the first error.
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(tmp.c_str());
    return fail(written.error());
  }
  return tmp;
}

std::optional<pid_t> temporary_owner(std::string_view name) {
  // The last mark counts, since the target's own name may hold one: "a.tmp.7.0.tmp.412.3" gives
  // 412.
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(mark + kTempMark.size());
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  // The end check must precede *end, which would otherwise read past the name; a pid too large for
  // pid_t shows up in ec.
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '.')
    return std::nullopt;
  std::string_view counter(end + 1, rest.data() + rest.size() - (end + 1));
  if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return pid;
}

Result<void> sync_folder(const fs::path& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return fail(errno_text(errno));
  return {};
}

namespace {

// Reads `fd` to its end; more than `cap` bytes fail. `size_hint` is what fstat said.
Result<std::string> read_to_end(int fd, std::uint64_t size_hint, std::uint64_t cap,
                                const std::string& too_big) {
  std::string out;
  // The spare byte lets the end show without growing: for a hint of 100, 100 bytes leave room for
  // the read that returns 0.
  out.resize(static_cast<size_t>(std::min(size_hint, cap)) + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      // Larger than fstat said (it grew, or reports no size): read on, up to the cap.
      if (out.size() > cap) return fail(too_big);
      // With hint 0 and cap 10 the sizes run 1, 2, 4, 8, 11; filling the eleventh byte proves the
      // file too big.
      out.resize(static_cast<size_t>(std::min<std::uint64_t>(out.size() * 2, cap + 1)));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > cap) return fail(too_big);
  out.resize(got);
  return out;
}

Result<std::string> utf8_only(Result<std::string> bytes) {
  if (bytes && !is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept {
  if (this != &o) {
    // The old descriptor is closed before it is overwritten, and the source is left at -1 so that
    // only one owner closes the new one.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string game_file_too_big_text(std::uint64_t cap) {
  return "文件大小超过 " + std::to_string(cap >> 20) + " MiB 上限";
}

Result<FileDescriptor> open_game_file(const fs::path& path, std::uint64_t cap) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer. The checks below use the
  // descriptor, so swapping the path afterwards cannot change what was checked.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("不是普通文件");
  if (static_cast<std::uint64_t>(st.st_size) > cap) return fail(game_file_too_big_text(cap));
  return fd;
}

Result<std::string> read_file_bytes(const fs::path& path, std::uint64_t cap) {
  auto fd = open_game_file(path, cap);
  if (!fd) return fail(fd.error());
  struct stat st {};
  // Only a hint: if fstat fails, 0 makes read_to_end start at one byte and grow.
  std::uint64_t size = ::fstat(fd->get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return read_to_end(fd->get(), size, cap, game_file_too_big_text(cap));
}

Result<std::string> read_text_file(const fs::path& path, std::uint64_t cap) {
  return utf8_only(read_file_bytes(path, cap));
}

Result<void> write_file_with_parent(const fs::path& path, std::string_view bytes) {
  if (auto p = ensure_parent(path); !p) return p;
  return replace_file(path, bytes);
}

// Staying in the target's folder keeps the rename on one file system. A symbolic link at `path` is
// itself replaced, not the file it names.
Result<void> replace_file(const fs::path& path, std::string_view bytes) {
  auto tmp = write_temporary_beside(path, bytes);
  if (!tmp) return fail(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    // Saved first, as unlink may overwrite errno.
    int err = errno;
    ::unlink(tmp->c_str());
    return fail(errno_text(err));
  }
  return {};
}

Result<void> write_backup_of(const fs::path& path, std::string_view bytes) {
  fs::path backup = path;
  // += extends the file name, giving "a.json.bak", where /= would add a path component.
  backup += ".bak";
  return write_file_with_parent(backup, bytes);
}

Result<void> write_new_file_with_parent(const fs::path& path, std::string_view bytes) {
  if (auto p = ensure_parent(path); !p) return p;
  auto tmp = write_temporary_beside(path, bytes);
  if (!tmp) return fail(tmp.error());
  // link() refuses to replace an existing name, so a file that appeared meanwhile stays.
  int rc = ::link(tmp->c_str(), path.c_str());
  // Kept before the unlink, which runs either way: after a successful link the content lives on
  // under `path`.
  int err = errno;
  ::unlink(tmp->c_str());
  if (rc != 0) return fail(errno_text(err));
  return {};
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  // A dangling link counts as absent, and so does a path whose status cannot be read.
  return !ec && st.type() != fs::file_type::not_found;
}

bool names_file_inside(std::string_view id) {
  // ".." is refused anywhere, so "a..b" fails too.
  return id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
         id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace hullscope::common
