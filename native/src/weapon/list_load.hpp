#pragma once
// The weapons list, the first kind on the shared list road: from the cache alone without a
// folder, else for that folder (its own cache first unless the caller asks for a rescan,
// then a scan of every source).
#include <optional>
#include <string>

#include "common/app_paths.hpp"
#include "common/error.hpp"
#include "common/list_road.hpp"
#include "weapon/records.hpp"

namespace hullscope::weapon {

// The weapons on the list road (the commands take it from here).
extern const common::ListKind<Weapon, WeaponList> kWeaponList;

// The error is its outermost message only ("NEED_GAME_DIR" when the cache alone cannot
// answer).
common::Result<WeaponList> load_weapon_list(const common::AppPaths& paths,
                                            const std::optional<std::string>& game_dir,
                                            common::FolderCache cache = common::FolderCache::Reuse);

}  // namespace hullscope::weapon
