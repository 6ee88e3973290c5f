#pragma once
// The fighters list on the shared list road: from the cache alone without a folder, else a
// scan of every source's wing table for that folder, scored, cached and answered.
#include <optional>
#include <string>
#include <vector>

#include "common/app_paths.hpp"
#include "common/error.hpp"
#include "common/installation.hpp"
#include "common/list_road.hpp"
#include "fighter/records.hpp"

namespace hullscope::fighter {

// The fighter wings on the list road (the commands take it from here).
extern const common::ListKind<Fighter, FighterList> kFighterList;

// The error is its outermost message only ("NEED_GAME_DIR" when the cache alone cannot
// answer).
common::Result<FighterList> load_fighter_list(const common::AppPaths& paths,
                                              const std::optional<std::string>& game_dir);

}  // namespace hullscope::fighter
