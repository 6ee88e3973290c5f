#include "common/files/file_set.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/files/fs.hpp"

namespace hullscope::common {
namespace {

namespace fs = std::filesystem;

// One step of a commit: the temporary `from` renamed to `to`, or, when `from` is empty, `to`
// removed. Names inside the folder.
struct Step {
  std::string from;
  std::string to;
};

// One step a line: "<temporary name>\t<file name>\n", a removal "\t<file name>\n".
std::string record_text(const std::vector<Step>& steps) {
  std::string out;
  for (const auto& s : steps) out += s.from + "\t" + s.to + "\n";
  return out;
}

// A name of the folder's own that a record line can hold (no tab or line feed).
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && names_file_inside(name) &&
         name.find_first_of("\t\n") == std::string_view::npos;
}

// The steps of a record; a line that is not a step between plain names is passed over.
std::vector<Step> parse_record(std::string_view text) {
  std::vector<Step> out;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view from = line.substr(0, tab), to = line.substr(tab + 1);
    if ((from.empty() || plain_name(from)) && plain_name(to))
      out.push_back({std::string(from), std::string(to)});
  }
  return out;
}

void remove_quietly(const fs::path& p) { ::unlink(p.c_str()); }

std::string told(const FileFailureText& failure, const fs::path& file, std::string_view why) {
  return failure ? failure(file, why) : std::string(why);
}

// The removals of a committed replace, done before its renames. One that fails (other than
// for a file already gone) abandons the replace: its temporaries and the record go, and the
// old files that are left still belong together, since none of them was replaced yet.
Result<void> remove_before_renames(const fs::path& dir, const std::vector<Step>& steps,
                                   const FileFailureText& failure = {}) {
  for (const auto& s : steps) {
    if (!s.from.empty() || ::unlink((dir / s.to).c_str()) == 0 || errno == ENOENT) continue;
    const int err = errno;
    for (const auto& t : steps)
      if (!t.from.empty()) remove_quietly(dir / t.from);
    remove_quietly(dir / kCommitRecordName);
    return fail(told(failure, dir / s.to, errno_text(err)));
  }
  return {};
}

}  // namespace

Result<void> replace_files_together(const fs::path& dir, std::span<const FileWrite> files,
                                    std::span<const fs::path> removals,
                                    const FileFailureText& failure) {
  // A folder in a file's place would refuse its rename only after the commit.
  for (const auto& f : files) {
    std::error_code ec;
    if (fs::symlink_status(f.path, ec).type() == fs::file_type::directory)
      return fail(told(failure, f.path, errno_text(EISDIR)));
  }
  std::vector<fs::path> temps;
  auto drop_temps = [&] {
    for (const auto& t : temps) remove_quietly(t);
  };
  for (const auto& f : files) {
    auto tmp = write_temporary_beside(f.path, f.bytes);
    if (!tmp) {
      drop_temps();
      return fail(told(failure, f.path, tmp.error().message));
    }
    temps.push_back(std::move(*tmp));
  }
  std::vector<Step> steps;
  for (const auto& r : removals) steps.push_back({"", r.filename().string()});
  for (size_t i = 0; i < files.size(); ++i)
    steps.push_back({temps[i].filename().string(), files[i].path.filename().string()});

  const fs::path record = dir / kCommitRecordName;
  auto record_tmp = write_temporary_beside(record, record_text(steps));
  if (!record_tmp) {
    drop_temps();
    return fail(told(failure, record, record_tmp.error().message));
  }
  if (::rename(record_tmp->c_str(), record.c_str()) != 0) {
    const int err = errno;
    remove_quietly(*record_tmp);
    drop_temps();
    return fail(told(failure, record, errno_text(err)));
  }
  // From here on the new files are the answer.
  if (auto removed = remove_before_renames(dir, steps, failure); !removed) return removed;
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].path.c_str()) == 0) continue;
    // A rename refused after the commit (rare: an I/O error) cannot be undone: the files
    // already replaced go too, so no reader takes a new file beside an old partner.
    const int err = errno;
    for (size_t j = 0; j < i; ++j) remove_quietly(files[j].path);
    for (size_t j = i; j < files.size(); ++j) remove_quietly(temps[j]);
    remove_quietly(record);
    return fail(told(failure, files[i].path, errno_text(err)));
  }
  remove_quietly(record);
  return {};
}

bool replace_interrupted(const fs::path& dir) { return path_exists(dir / kCommitRecordName); }

void finish_interrupted_replace(const fs::path& dir) {
  const fs::path record = dir / kCommitRecordName;
  auto text = read_file_bytes(record, kOwnFileCap);
  if (!text) {
    // Not a record of ours (one is a small regular file): it names nothing to finish, and
    // its temporaries go as stale ones at the next write. A folder in its place would refuse
    // every later commit.
    std::error_code ec;
    if (fs::symlink_status(record, ec).type() == fs::file_type::directory)
      fs::remove_all(record, ec);
    else
      remove_quietly(record);
    return;
  }
  const std::vector<Step> steps = parse_record(*text);
  if (!remove_before_renames(dir, steps)) return;
  // A temporary already renamed is gone; the others are renamed now, in the record's order.
  for (const auto& s : steps)
    if (!s.from.empty()) ::rename((dir / s.from).c_str(), (dir / s.to).c_str());
  (void)sync_folder(dir);
  remove_quietly(record);
}

void remove_stale_temporaries(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto owner = temporary_owner(name);
    if (!owner) continue;
    // Another process that still runs may be writing it.
    if (*owner != ::getpid() && !temporary_owner_gone(*owner)) continue;
    stale.push_back(it->path());
  }
  for (const auto& p : stale) remove_quietly(p);
}

}  // namespace hullscope::common
