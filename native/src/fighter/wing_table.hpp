#pragma once
// Reading the fighter wings of one source from its wing table "wing_data.csv", with each
// wing's hull resolved and its Chinese name taken from the same source's "ship_data.csv".
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/item_lookup.hpp"
#include "fighter/records.hpp"

namespace hullscope::fighter {

// Hull id -> hull name of one source; keys and values never empty.
using HullNameMap = std::map<std::string, std::string>;

// The first "id" and the first "name" column of "ship_data.csv" in `hulls_dir`; empty, and
// silent, when the table is absent, unreadable or lacks either column. Otherwise prints
// "[fighter] ship_data.csv 映射: <n> 条(<path>)", also for no entries.
HullNameMap load_hull_name_map(const std::filesystem::path& hulls_dir);

// The wing's name when its hull gives none: every "_wing" removed in one left-to-right
// pass, then each "_" a blank.
std::string name_from_wing_id(std::string_view id);

// The wings of one source in table order (columns matched exactly after trimming; rows
// without an id left out), each hull resolved through `folders`. No table: an empty list. A
// table that exists but cannot be read as UTF-8 fails with "读取 wing_data.csv 失败: <path>", the
// read error kept as the cause.
common::Result<std::vector<Fighter>> load_fighter_source(
    common::FolderIndex& folders, const std::filesystem::path& hulls_dir,
    const std::filesystem::path& variants_dir, const std::filesystem::path& game_dir,
    std::string_view source, std::string_view source_display, const HullNameMap& names,
    std::string_view mod_dir);

}  // namespace hullscope::fighter
