#include "commands/weapon.hpp"

#include <cerrno>

#include "commands/args.hpp"
#include "commands/encoding.hpp"
#include "commands/sprite.hpp"
#include "common/files/fs.hpp"
#include "common/tables/csv_writer.hpp"

namespace hullscope::commands {

// The page lays out the rows (the header first) with the texts its table shows, so the file's
// texts have one source; the command only encodes them. Without a path nothing is written.
Reply export_csv(const CommandContext&, const InvokeBody& call) {
  auto rows = parse_rows_arg(call, "export_csv");
  if (!rows) return failure_reply(rows.error());
  auto path = parse_optional_path_arg(call, "export_csv");
  if (!path) return failure_reply(path.error());
  if (!*path) return null_reply();
  if (auto checked = check_text_rows(*rows, "export_csv"); !checked)
    return failure_reply(checked.error());
  // A NUL would make the file system write to a shorter path than the one asked for.
  if ((*path)->find('\0') != std::string::npos) return failure_reply(common::errno_text(EINVAL));

  common::CsvTextWriter csv;
  for (const auto& row : *rows) {
    for (const auto& cell : row) csv.cell(cell.get_ref<const std::string&>());
    csv.end_record();
  }
  if (auto written = common::replace_chosen_file(**path, csv.text()); !written)
    return failure_reply(written.error());
  return null_reply();
}

Reply read_weapon_sprite(const CommandContext&, const InvokeBody& call) {
  return sprite_command(call, kReadWeaponSpriteArgs);
}

}  // namespace hullscope::commands
