/*
 * Describes the weapons to the shared list road: kWeaponList supplies a scan step, a scoring step,
 * the log texts and the switches, and load_weapon_list runs the road with them. Neither step
 * touches the cache; that is left to the road.
 */
#include "weapon/list_load.hpp"

#include "common/files/fs.hpp"
#include "weapon/scan.hpp"
#include "weapon/scoring/score.hpp"

namespace hullscope::weapon {
namespace {

namespace fs = std::filesystem;

// A weapons folder belongs to its source alone: the scan lists it on its own.
common::Result<std::vector<Weapon>> scan_weapon_source(const common::Installation&,
                                                       const common::Source& s, const fs::path& dir,
                                                       common::FolderIndex&) {
  return scan_weapon_dir(dir, s.name, s.display);
}

// Takes the joined weapons of the whole scan and moves them through scoring, which is also given
// the configs folder.
WeaponList score_weapon_list(const common::AppPaths& paths, std::vector<Weapon> weapons) {
  return WeaponList{score_weapons(paths.configs_dir, std::move(weapons))};
}

}  // namespace

// Designated initializers must keep the declaration order of ListKind's members, and a member not
// named here keeps its default.
const common::ListKind<Weapon, WeaponList> kWeaponList{
    .name = "weapons",
    .boot_miss = "[load] 启动时缓存不可用 → 需要选择目录",
    .start_log_prefix = "[load] 开始加载: game_dir=",
    .reuse_cache = true,
    .cache_miss = "[load] 缓存不可用 → 扫描磁盘…",
    .chooses_folder = true,
    .folder = "data/weapons",
    .source_tag = "[scan]",
    .warn_missing_folder = true,
    .scan_source = scan_weapon_source,
    .scan_failed = "扫描游戏目录失败: ",
    .scanned = {"[scan] 完成，保留 ", " 项"},
    .score = score_weapon_list,
};

// `cache` decides between reuse and a rescan for a given folder.
common::Result<WeaponList> load_weapon_list(const common::AppPaths& paths,
                                            const std::optional<std::string>& game_dir,
                                            common::FolderCache cache) {
  return common::load_list(paths, kWeaponList, game_dir, cache);
}

}  // namespace hullscope::weapon
