#pragma once
// File helpers shared by every reader and writer of the system.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"

namespace hullscope::common {

namespace fs = std::filesystem;

// The OS text of an errno value, as error_code::message() gives it.
std::string errno_text(int err);

// Every file the program reads goes through open_capped_file: the game's files, which come
// from folders the user does not control, and its own cache and configuration files, in
// whose place anything may stand too. A file is opened without blocking (a FIFO cannot hold
// a task), read only when it is a regular file once links are followed (so no device such as
// /dev/zero), and only up to a cap that no real file of its sort approaches, so a hostile file
// cannot exhaust memory.
inline constexpr std::uint64_t kGameTableCap = 64ull << 20;  // CSV tables
inline constexpr std::uint64_t kGameFileCap = 16ull << 20;   // item, JSON and image files
// Hull, skin and variant files: real ones are under 100 KB. Their content is kept as one map
// entry per scalar, which for a file made of one large array of short items is some sixty
// times its size (ninety in a whole load, which keeps every map): at this cap one such file
// costs under 200 MB, where 16 MiB allowed 1.5 GB.
inline constexpr std::uint64_t kItemFileCap = 2ull << 20;
// A cache list file: a large installation's ships list is some 18 MB; this leaves room for
// many times that.
inline constexpr std::uint64_t kCacheListCap = 512ull << 20;
// The meta record, the commit record, the weights files and anchors.json: a few KiB.
inline constexpr std::uint64_t kOwnFileCap = 16ull << 20;

// An open file descriptor, closed with its owner.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& o) noexcept;
  ~FileDescriptor();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens any file the program reads, the game's or its own, for reading up to `cap`. Failure:
// the OS error text ("Is a directory" for a folder), "不是普通文件", or "文件大小超过 <cap> MiB
// 上限".
Result<FileDescriptor> open_capped_file(const fs::path& path, std::uint64_t cap);

// The text of the cap failure, also for a file that grows past the cap while it is read.
std::string game_file_too_big_text(std::uint64_t cap);

// The whole file as bytes, through open_capped_file and with its failures.
Result<std::string> read_file_bytes(const fs::path& path, std::uint64_t cap = kCacheListCap);

// The whole file, which must be strictly valid UTF-8 (NUL allowed); the failures of
// read_file_bytes, or "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const fs::path& path, std::uint64_t cap = kCacheListCap);

// Writes `bytes` as the whole content of `path`, creating missing parent folders first.
// The bytes go to a temporary file in the same folder which is then renamed over `path`,
// so readers and concurrent writers never see a torn file. Failure: the OS error text.
Result<void> write_file_with_parent(const fs::path& path, std::string_view bytes);

// Writes `bytes` as the whole content of a file the user chose, in an existing folder. A
// symbolic link is written through to the file it names; a file that is there is replaced at
// once (readers see the old bytes or the new ones) and keeps its permission bits; a target that
// is no plain file is refused and never opened ("Is a directory" for a folder, else
// "不是普通文件"). Nothing named is left behind on failure, and a killed run at most leaves a
// short-named temporary, which the next write into that folder removes; so any name the folder
// takes can be the target. Failure: the OS error text.
Result<void> replace_chosen_file(const fs::path& path, std::string_view bytes);

// Test seam: false makes replace_chosen_file write its bytes under a temporary name, as on a
// file system without unnamed files.
void set_unnamed_files_for_testing(bool allowed);

// Writes `bytes` as path + ".bak" (replacing an older backup) the way write_file_with_parent
// does: the copy a file's previous content is kept in.
Result<void> write_backup_of(const fs::path& path, std::string_view bytes);

// Like write_file_with_parent, but never replaces an existing file: fails with the OS
// text for EEXIST when `path` is already there.
Result<void> write_new_file_with_parent(const fs::path& path, std::string_view bytes);

// Writes `bytes` to a fresh temporary file beside `path` (named path + ".tmp.<pid>.<n>"),
// flushed to the disk; answers its path. Nothing is left behind on failure.
Result<fs::path> write_temporary_beside(const fs::path& path, std::string_view bytes);

// The process id in the name of a temporary file of write_temporary_beside or
// replace_chosen_file; none for any other name.
std::optional<pid_t> temporary_owner(std::string_view file_name);

// True when the process that named a temporary no longer runs (its file is then stale).
bool temporary_owner_gone(pid_t owner);

// Flushes a folder's entries (renames, removals) to the disk.
Result<void> sync_folder(const fs::path& dir);

// Test seam: when set, every write of a file's bytes asks it first with the file's final
// path; a non-zero errno fails that write with that errno's text, as a full disk would.
void set_write_fault_for_testing(std::function<int(const fs::path& target)> fault);

// True when the metadata of `path` can be read (links followed); any error means absent.
bool path_exists(const fs::path& path);

// Ids from game tables and game files become file names, and so do the names a commit
// record holds: they may only name a file right inside the folder they are joined to (no
// "/", "\\", ".." or NUL in them).
bool names_file_inside(std::string_view id);

// The path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

}  // namespace hullscope::common
