#pragma once
// Reading the ships of one source from its hull table "ship_data.csv".
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/item_lookup.hpp"
#include "ship/records.hpp"

namespace hullscope::ship {

// The ships of one source in table order: rows without an id and fighter hulls left out,
// each hull resolved (source folder, then the base game) through `folders`. No table: an
// empty list. A ship whose name cell is blank is named by its hull's non-blank "hullName",
// else by its id. A table that exists but cannot be read as UTF-8 fails with
// "读取 ship_data.csv 失败: <path>".
common::Result<std::vector<Ship>> load_ship_source(common::FolderIndex& folders,
                                                   const std::filesystem::path& hulls_dir,
                                                   const std::filesystem::path& game_dir,
                                                   std::string_view source,
                                                   std::string_view source_display,
                                                   std::string_view mod_dir);

}  // namespace hullscope::ship
