// TEMPORARY stand-ins, see pending_deps.hpp.
#include "commands/pending_deps.hpp"

namespace hullscope::weapon {
// Weak, so an ordinary definition of the same function wins at link time without a clash; when
// none is linked, every call fails with this text.
__attribute__((weak)) common::Result<WeaponsPayload> load_weapon_list(std::optional<std::string>) {
  return common::fail("NEED_GAME_DIR");
}
__attribute__((weak)) common::Result<TuneReport> tune_weights_search(std::vector<Weapon>) {
  return common::fail("锚点文件不存在: configs/anchors.json");
}
__attribute__((weak)) common::Result<nlohmann::json> tune_report_to_value(const TuneReport&) {
  return nlohmann::json::object();
}
}  // namespace hullscope::weapon
