#pragma once
// The road to the ships list: from the cache alone without a folder, else a fresh scan of
// every source of the folder, placeholder scores and a cache write.
#include <optional>
#include <string>
#include <vector>

#include "common/app_paths.hpp"
#include "common/error.hpp"
#include "common/installation.hpp"
#include "common/list_road.hpp"
#include "ship/records.hpp"

namespace hullscope::ship {

// The ships on the list road (the commands take it from here).
extern const common::ListKind<Ship, ShipList> kShipList;

// With a folder: scan, placeholder scores, fingerprint, cache write (the cache is never
// read). Without: the cached list, or "NEED_GAME_DIR" when no usable cache exists. The
// error is its outermost message only.
common::Result<ShipList> load_ship_list(const common::AppPaths& paths,
                                        const std::optional<std::string>& game_dir);

}  // namespace hullscope::ship
