#include "common/files/fs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

#include "common/text/text.hpp"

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

constexpr std::string_view kTempMark = ".tmp.";

std::function<int(const fs::path&)>& write_fault() {
  static std::function<int(const fs::path&)> fault;
  return fault;
}

}  // namespace

void set_write_fault_for_testing(std::function<int(const fs::path& target)> fault) {
  write_fault() = std::move(fault);
}

namespace {

// ".tmp.<pid>.<n>", unique within this process.
std::string temporary_suffix() {
  static std::atomic<unsigned long> counter{0};
  return std::string(kTempMark) + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// Writes the whole content of the file `target` will be through `fd` (with the permission
// bits `mode`, when given), and flushes it, so that a crash after the rename that follows
// cannot leave an empty file in place.
Result<void> write_flushed(int fd, const fs::path& target, std::string_view bytes,
                           std::optional<mode_t> mode) {
  if (mode && ::fchmod(fd, *mode) != 0) return fail(errno_text(errno));
  if (int err = write_fault() ? write_fault()(target) : 0; err != 0) return fail(errno_text(err));
  if (auto w = write_all(fd, bytes); !w) return w;
  if (::fsync(fd) != 0) return fail(errno_text(errno));
  return {};
}

// The same into the new file `tmp`, which is removed again on failure.
Result<void> write_new_temporary(const fs::path& tmp, const fs::path& target,
                                 std::string_view bytes, std::optional<mode_t> mode) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno_text(errno));
  Result<void> written = write_flushed(fd, target, bytes, mode);
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (!written) ::unlink(tmp.c_str());
  return written;
}

}  // namespace

Result<fs::path> write_temporary_beside(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += temporary_suffix();
  if (auto written = write_new_temporary(tmp, path, bytes, std::nullopt); !written)
    return fail(written.error());
  return tmp;
}

std::optional<pid_t> temporary_owner(std::string_view name) {
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(mark + kTempMark.size());
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '.')
    return std::nullopt;
  std::string_view counter(end + 1, rest.data() + rest.size() - (end + 1));
  if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return pid;
}

bool temporary_owner_gone(pid_t owner) { return ::kill(owner, 0) != 0 && errno == ESRCH; }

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
  out.resize(static_cast<size_t>(std::min(size_hint, cap)) + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      // Larger than fstat said (it grew, or reports no size): read on, up to the cap.
      if (out.size() > cap) return fail(too_big);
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

Result<FileDescriptor> open_capped_file(const fs::path& path, std::uint64_t cap) {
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
  auto fd = open_capped_file(path, cap);
  if (!fd) return fail(fd.error());
  struct stat st {};
  std::uint64_t size = ::fstat(fd->get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return read_to_end(fd->get(), size, cap, game_file_too_big_text(cap));
}

Result<std::string> read_text_file(const fs::path& path, std::uint64_t cap) {
  return utf8_only(read_file_bytes(path, cap));
}

namespace {

// Through a temporary file beside `path` that is renamed over it, so a failed write leaves
// no partial file and no temporary behind.
Result<void> replace_file(const fs::path& path, std::string_view bytes) {
  auto tmp = write_temporary_beside(path, bytes);
  if (!tmp) return fail(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp->c_str());
    return fail(errno_text(err));
  }
  return {};
}

}  // namespace

Result<void> write_file_with_parent(const fs::path& path, std::string_view bytes) {
  if (auto p = ensure_parent(path); !p) return p;
  return replace_file(path, bytes);
}

namespace {

// The name replace_chosen_file gives its temporaries before the suffix: short, whatever the
// target's name, so that every name a folder takes can be replaced.
constexpr std::string_view kChosenTempName = ".hullscope";
constexpr int kMaxLinkHops = 40;  // as the kernel allows

std::atomic<bool> unnamed_files{true};

struct WriteTarget {
  fs::path path;               // links followed
  std::optional<mode_t> mode;  // the permission bits of the plain file there
};

// Where a write to `path` lands: a symbolic link is followed to its end, also one that names
// nothing yet (the file is then created there, as a shell's redirection does).
Result<WriteTarget> write_target(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return WriteTarget{p, std::nullopt};
      return fail(errno_text(errno));
    }
    if (S_ISREG(st.st_mode)) return WriteTarget{p, st.st_mode & 07777};
    // A FIFO would block the writer (or hand the bytes to whoever reads it), a device takes
    // them somewhere else: neither is opened.
    if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
    if (!S_ISLNK(st.st_mode)) return fail("不是普通文件");
    if (hops == kMaxLinkHops) return fail(errno_text(ELOOP));
    std::error_code ec;
    fs::path next = fs::read_symlink(p, ec);
    if (ec) return fail(ec.message());
    p = p.parent_path() / next;  // an absolute link replaces the whole path
  }
}

// Temporaries of replace_chosen_file that killed runs left in `dir`. This process's own are
// left alone: another export of it may be writing one.
void remove_stale_chosen_temporaries(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kChosenTempName)) continue;
    auto owner = temporary_owner(name);
    if (!owner || name.rfind(kTempMark) != kChosenTempName.size() || *owner == ::getpid() ||
        !temporary_owner_gone(*owner))
      continue;
    stale.push_back(it->path());
  }
  for (const auto& p : stale) ::unlink(p.c_str());
}

// O_TMPFILE is refused with one of these where the file system (or kernel) lacks it.
bool unnamed_files_unsupported(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Writes the bytes into `dir` as an unnamed file and then names it `tmp`, so a killed run
// leaves nothing while it writes. Answers false in `supported` (and nothing named) where
// the folder cannot hold unnamed files or they cannot be named.
Result<void> write_unnamed_as(const fs::path& dir, const fs::path& tmp, const WriteTarget& target,
                              std::string_view bytes, bool& supported) {
  supported = true;
  FileDescriptor fd(unnamed_files ? ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)
                                  : -1);
  if (fd.get() < 0) {
    const int err = unnamed_files ? errno : EOPNOTSUPP;
    if (unnamed_files_unsupported(err)) supported = false;
    return fail(errno_text(err));
  }
  if (auto w = write_flushed(fd.get(), target.path, bytes, target.mode); !w) return w;
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int err = errno;
    // Without /proc (or where linking is refused) the named road remains.
    if (err != ENOSPC && err != EDQUOT && err != EROFS && err != EIO) supported = false;
    return fail(errno_text(err));
  }
  if (::close(fd.release()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(errno_text(err));
  }
  return {};
}

}  // namespace

void set_unnamed_files_for_testing(bool allowed) { unnamed_files = allowed; }

Result<void> replace_chosen_file(const fs::path& path, std::string_view bytes) {
  auto target = write_target(path);
  if (!target) return fail(target.error());
  fs::path dir = target->path.parent_path();
  if (dir.empty()) dir = ".";
  remove_stale_chosen_temporaries(dir);
  // The file is named only once it is whole; the rename over the target follows at once.
  const fs::path tmp = dir / (std::string(kChosenTempName) + temporary_suffix());
  bool supported = true;
  auto written = write_unnamed_as(dir, tmp, *target, bytes, supported);
  // Else the bytes go under the temporary name from the start.
  if (!written && !supported) written = write_new_temporary(tmp, target->path, bytes, target->mode);
  if (!written) return written;
  if (::rename(tmp.c_str(), target->path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(errno_text(err));
  }
  return {};
}

Result<void> write_backup_of(const fs::path& path, std::string_view bytes) {
  fs::path backup = path;
  backup += ".bak";
  return write_file_with_parent(backup, bytes);
}

Result<void> write_new_file_with_parent(const fs::path& path, std::string_view bytes) {
  if (auto p = ensure_parent(path); !p) return p;
  auto tmp = write_temporary_beside(path, bytes);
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

bool names_file_inside(std::string_view id) {
  return id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
         id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

}  // namespace hullscope::common
