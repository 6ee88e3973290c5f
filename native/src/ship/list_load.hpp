#pragma once
// The road to the ships list: from the cache alone without a folder, else a fresh scan of
// every source of the folder, placeholder scores and a cache write.
#include <optional>
#include <string>

#include "common/error.hpp"
#include "ship/models.hpp"

namespace hullscope::ship {

// The ships of every source: the base game first, then each mod in mod-map order. The
// first failing source ends the walk.
common::Result<std::vector<Ship>> load_all_ships(const std::string& game_dir);

// The score every ship carries while ships are not scored.
ShipWithScore attach_placeholder_ship_score(Ship ship);

// With a folder: scan, placeholder scores, fingerprint, cache write (the cache is never
// read). Without: the cached list, or "NEED_GAME_DIR" when no usable cache exists. The
// error is its outermost message only.
common::Result<ShipsPayload> load_ship_list(const std::optional<std::string>& game_dir);

}  // namespace hullscope::ship
