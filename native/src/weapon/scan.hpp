#pragma once
// Reading the weapons of one source from its weapons folder: the table "weapon_data.csv",
// the damage types of "weapons.csv" and one ".wpn" item file per weapon.
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "weapon/records.hpp"

namespace hullscope::weapon {

// The weapons of one source, in table order. Rows that make no complete weapon are skipped
// (and counted in "[scan][skip]" lines where the item file or damage type is at fault).
// Fails with the CSV reader's own error when a table that exists cannot be opened or read.
common::Result<std::vector<Weapon>> scan_weapon_dir(const std::filesystem::path& weapons_dir,
                                                    std::string_view source,
                                                    std::string_view source_display);

// The simple "key": value pairs of an item file's text, found by pattern, not parsed:
// quoted values first, then bare ones; the first match of a key wins.
TextMap wpn_item_map(std::string_view text);

}  // namespace hullscope::weapon
