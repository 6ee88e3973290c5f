// What a run killed half-way through replacing a set of files leaves, and how the next run
// deals with it.
#include "common/files/file_set.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/files/fs.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;
namespace common = hullscope::common;
using hullscope::testing_support::ScratchDir;

namespace {

// Gives the id of a process that has ended and been reaped, for temporaries whose writer must
// count as dead. Without the waitpid the child would stay a zombie and its id would still exist.
pid_t gone_pid() {
  const pid_t child = ::fork();
  // _exit skips exit handlers and stream flushing, which belong to the parent test process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A missing file reads as "<absent>", so it fails the comparison with a clear text instead of
// stopping the test.
std::string read(const fs::path& p) { return common::read_file_bytes(p).value_or("<absent>"); }

}  // namespace

TEST(FileSet, ACommittedReplaceIsCompletedAndStaleTemporariesGo) {
  ScratchDir dir;
  // Temporaries are named target.tmp.pid.number, and the pid in the name decides whether the
  // writer is still alive.
  const std::string dead = std::to_string(gone_pid());
  dir.write("meta.json", "new meta");  // renamed before the kill
  dir.write("list.json", "old list");
  dir.write("list.json.tmp." + dead + ".7", "new list");
  // The record holds one "temporary, tab, target" line per file. The temporary of meta.json is
  // already gone, as it was renamed, so finishing has to accept a missing source. The line that
  // leads out of the folder must not change what list.json gets.
  dir.write(std::string(common::kCommitRecordName), "meta.json.tmp." + dead +
                                                        ".6\tmeta.json\nlist.json.tmp." + dead +
                                                        ".7\tlist.json\n"
                                                        "../escape\tlist.json\n");
  dir.write("other.json.tmp." + dead + ".9", "left by a killed write");
  dir.write("other.json.tmp.1.3", "a running process's write");  // pid 1 exists
  dir.write("notes.tmp.txt", "not a temporary of ours");

  ASSERT_TRUE(common::replace_interrupted(dir.path()));
  // Runs before the stale temporaries are removed: list.json.tmp also belongs to a dead process,
  // yet it holds committed content that still has to reach list.json.
  common::finish_interrupted_replace(dir.path());
  // The record is gone after finishing, so the next start has nothing left to repeat.
  EXPECT_FALSE(common::replace_interrupted(dir.path()));
  EXPECT_EQ(read(dir.path() / "meta.json"), "new meta");
  EXPECT_EQ(read(dir.path() / "list.json"), "new list");

  common::remove_stale_temporaries(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / ("other.json.tmp." + dead + ".9")));
  EXPECT_TRUE(fs::exists(dir.path() / "other.json.tmp.1.3"));
  EXPECT_TRUE(fs::exists(dir.path() / "notes.tmp.txt"));
}

TEST(FileSet, AFailureBeforeTheCommitKeepsEveryOldFile) {
  ScratchDir dir;
  dir.write("a.json", "old a");
  dir.write("b.json", "old b");
  // The hook answers an errno for a target path, and 0 lets the write go ahead. Here only b.json
  // fails, the second of the two files, so the set breaks off after a.json had its turn.
  common::set_write_fault_for_testing(
      [](const fs::path& p) { return p.filename() == "b.json" ? ENOSPC : 0; });
  const common::FileWrite files[] = {{dir.path() / "a.json", "new a"},
                                     {dir.path() / "b.json", "new b"}};
  auto r = common::replace_files_together(dir.path(), files);
  // The hook stays in force until it is cleared, and would fail the second replace below as well.
  common::set_write_fault_for_testing({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "No space left on device");
  EXPECT_EQ(read(dir.path() / "a.json"), "old a");
  EXPECT_EQ(read(dir.path() / "b.json"), "old b");
  // Only the two old files may remain: a temporary or a commit record would raise the count.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u);

  // The same set goes through once the fault is gone, so the failed try left nothing that blocks a
  // later one.
  ASSERT_TRUE(common::replace_files_together(dir.path(), files));
  EXPECT_EQ(read(dir.path() / "a.json"), "new a");
  EXPECT_EQ(read(dir.path() / "b.json"), "new b");
  EXPECT_FALSE(common::replace_interrupted(dir.path()));
}

TEST(FileSet, RemovalsGoWithTheCommit) {
  ScratchDir dir;
  dir.write("a.json", "old a");
  dir.write("b.json", "old b");
  dir.write("c.json", "old c");
  const common::FileWrite a[] = {{dir.path() / "a.json", "new a"}};
  // A file that is already gone counts as removed and does not fail the replace.
  const fs::path c[] = {dir.path() / "c.json", dir.path() / "gone.json"};  // one already gone
  ASSERT_TRUE(common::replace_files_together(dir.path(), a, c));
  EXPECT_EQ(read(dir.path() / "a.json"), "new a");
  EXPECT_EQ(read(dir.path() / "b.json"), "old b");
  EXPECT_FALSE(fs::exists(dir.path() / "c.json"));

  // A removal refused after the commit: nothing is replaced, nothing of the write is left.
  dir.mkdir("d.json/inside");
  // d.json is a folder with something in it, so it cannot be removed as a file, and the new a.json
  // must not appear either.
  const common::FileWrite newer[] = {{dir.path() / "a.json", "newer a"}};
  const fs::path d[] = {dir.path() / "d.json"};
  auto refused = common::replace_files_together(dir.path(), newer, d);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Is a directory");
  EXPECT_EQ(read(dir.path() / "a.json"), "new a");
  EXPECT_FALSE(common::replace_interrupted(dir.path()));
  // temporary_owner has an answer only for names of the temporary pattern, so none of these may be
  // left.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(common::temporary_owner(e.path().filename().string())) << e.path();

  // A run killed after committing a replace with a removal: the next run removes it too.
  const std::string dead = std::to_string(gone_pid());
  dir.write("a.json.tmp." + dead + ".1", "killed a");
  // An empty name before the tab marks a removal: the first line deletes b.json, the second moves
  // the temporary over a.json.
  dir.write(std::string(common::kCommitRecordName),
            "\tb.json\na.json.tmp." + dead + ".1\ta.json\n");
  common::finish_interrupted_replace(dir.path());
  EXPECT_FALSE(common::replace_interrupted(dir.path()));
  EXPECT_EQ(read(dir.path() / "a.json"), "killed a");
  EXPECT_FALSE(fs::exists(dir.path() / "b.json"));
}
