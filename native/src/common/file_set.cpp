#include "common/file_set.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/fs.hpp"

namespace hullscope::common {
namespace {

namespace fs = std::filesystem;

struct Rename {
  std::string from;  // names inside the folder
  std::string to;
};

// One rename a line: "<temporary name>\t<file name>\n".
std::string record_text(const std::vector<Rename>& renames) {
  std::string out;
  for (const auto& r : renames) out += r.from + "\t" + r.to + "\n";
  return out;
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0\t\n", 4)) == std::string_view::npos;
}

// The renames of a record; a line that is not two plain names is passed over.
std::vector<Rename> parse_record(std::string_view text) {
  std::vector<Rename> out;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view from = line.substr(0, tab), to = line.substr(tab + 1);
    if (plain_name(from) && plain_name(to)) out.push_back({std::string(from), std::string(to)});
  }
  return out;
}

void remove_quietly(const fs::path& p) { ::unlink(p.c_str()); }

}  // namespace

Result<void> replace_files_together(const fs::path& dir, std::span<const FileWrite> files) {
  // A folder in a file's place would refuse its rename only after the commit.
  for (const auto& f : files) {
    std::error_code ec;
    if (fs::symlink_status(f.path, ec).type() == fs::file_type::directory)
      return fail(errno_text(EISDIR));
  }
  std::vector<fs::path> temps;
  auto drop_temps = [&] {
    for (const auto& t : temps) remove_quietly(t);
  };
  for (const auto& f : files) {
    auto tmp = write_temporary_beside(f.path, f.bytes);
    if (!tmp) {
      drop_temps();
      return fail(tmp.error());
    }
    temps.push_back(std::move(*tmp));
  }
  std::vector<Rename> renames;
  for (size_t i = 0; i < files.size(); ++i)
    renames.push_back({temps[i].filename().string(), files[i].path.filename().string()});

  const fs::path record = dir / kCommitRecordName;
  auto record_tmp = write_temporary_beside(record, record_text(renames));
  if (!record_tmp) {
    drop_temps();
    return fail(record_tmp.error());
  }
  if (::rename(record_tmp->c_str(), record.c_str()) != 0) {
    const int err = errno;
    remove_quietly(*record_tmp);
    drop_temps();
    return fail(errno_text(err));
  }
  // From here on the new files are the answer.
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].path.c_str()) == 0) continue;
    // A rename refused after the commit (rare: an I/O error) cannot be undone: the files
    // already replaced go too, so no reader takes a new file beside an old partner.
    const int err = errno;
    for (size_t j = 0; j < i; ++j) remove_quietly(files[j].path);
    for (size_t j = i; j < files.size(); ++j) remove_quietly(temps[j]);
    remove_quietly(record);
    return fail(errno_text(err));
  }
  remove_quietly(record);
  return {};
}

bool replace_interrupted(const fs::path& dir) { return path_exists(dir / kCommitRecordName); }

void finish_interrupted_replace(const fs::path& dir) {
  const fs::path record = dir / kCommitRecordName;
  auto text = read_file_bytes(record);
  if (!text) return;
  // A temporary already renamed is gone; the others are renamed now, in the record's order.
  for (const auto& r : parse_record(*text)) ::rename((dir / r.from).c_str(), (dir / r.to).c_str());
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
    if (*owner != ::getpid() && (::kill(*owner, 0) == 0 || errno != ESRCH)) continue;
    stale.push_back(it->path());
  }
  for (const auto& p : stale) remove_quietly(p);
}

}  // namespace hullscope::common
