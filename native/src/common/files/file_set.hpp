#pragma once
// Several files of one folder replaced as one, and others removed with them: after a failure,
// a full disk or a killed run, readers find either every old file or every new one (and none
// of the removed ones), never a mix.
//
// Each file is first written in full to a flushed temporary beside it. A commit record then
// names the removals and renames still to do; only after it is on disk are the files to go
// removed and the temporaries renamed over the files, and the record is removed last. A run killed
// before the record leaves the old files (and temporaries, removed by remove_stale_temporaries);
// one killed after it leaves a record that finish_interrupted_replace carries out. Callers must
// keep other writers of the folder out meanwhile (one writer at a time).
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace hullscope::common {

struct FileWrite {
  std::filesystem::path path;  // inside the folder
  std::string_view bytes;
};

// The text of a failure at one file of a replace (one of the files, a removal or the commit
// record), from its path and the OS text; none given: the OS text alone.
using FileFailureText =
    std::function<std::string(const std::filesystem::path& file, std::string_view why)>;

// The commit record's name inside the folder.
inline constexpr std::string_view kCommitRecordName = "replace.pending";

// Writes the files in the given order, then removes `removals` (paths inside the folder, none
// of them one of the files; one already gone is fine) and replaces the files in the given order. On
// failure the OS text is returned; before the commit every old file is still in place, and a
// removal that fails leaves every old file that is left. Each failure is told by `failure` with
// the file it met.
Result<void> replace_files_together(const std::filesystem::path& dir,
                                    std::span<const FileWrite> files,
                                    std::span<const std::filesystem::path> removals = {},
                                    const FileFailureText& failure = {});

// True when a killed run left a commit record in the folder.
bool replace_interrupted(const std::filesystem::path& dir);

// Carries out the removals and renames of a commit record a killed run left, then removes
// it. A record that cannot be read is removed alone.
void finish_interrupted_replace(const std::filesystem::path& dir);

// Removes the temporaries that runs which are gone left in the folder (a process that no
// longer exists, or this process, which has no write under way while its caller holds the
// folder).
void remove_stale_temporaries(const std::filesystem::path& dir);

}  // namespace hullscope::common
