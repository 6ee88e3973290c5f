/*
 * Answers none after creating the file, otherwise its text; a failed creation is forgiven once the
 * path exists, so the loser of a creation race reads the winner's file.
 */
#include "common/files/weights_file.hpp"

namespace hullscope::common {

Result<std::optional<std::string>> read_or_create_weights_file(const fs::path& path,
                                                               std::string_view default_text) {
  if (!path_exists(path)) {
    auto written = write_new_file_with_parent(path, default_text);
    if (written) return std::optional<std::string>{};
    if (!path_exists(path)) return fail(written.error());
  }
  auto text = read_text_file(path, kOwnFileCap);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace hullscope::common
