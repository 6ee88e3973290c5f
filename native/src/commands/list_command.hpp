#pragma once
// The two load commands every kind of list has: one from the cache alone, one for a game
// folder. A kind describes them with one ListCommands constant; the command table gives
// each body its wire name.
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "commands/args.hpp"
#include "commands/dispatch.hpp"
#include "commands/encoding.hpp"
#include "common/error.hpp"
#include "common/json/record_json.hpp"
#include "common/list_road.hpp"
#include "common/log.hpp"

namespace hullscope::commands {

template <class Item, class List>
struct ListCommands {
  const common::ListKind<Item, List>* kind = nullptr;
  // The folder command's argument record; its command name also heads the command's line.
  ArgNames folder_args = {};
};
// clang before 17 deduces no template arguments of an aggregate by itself.
template <class Item, class List>
ListCommands(const common::ListKind<Item, List>*, ArgNames) -> ListCommands<Item, List>;

// `{"<items>":[…]}` written straight from the records, into a buffer sized by the list's
// per-item hint (a large list would otherwise regrow it many times); the list is released
// afterwards.
template <class List>
std::string list_answer_body(List&& loaded) {
  List list = std::move(loaded);
  constexpr const auto& form = common::kRecordForm<List>;
  const auto& items = list.*std::get<0>(form.fields).member;
  std::string body;
  body.reserve(128 + items.size() * form.bytes_per_item);
  common::append_compact_json(body, list);
  return body;
}

template <class List>
Reply list_reply(common::Result<List> loaded) {
  if (!loaded) return failure_reply(loaded.error());
  return body_reply(list_answer_body(std::move(*loaded)));
}

// The list from the cache alone.
template <const auto& kCommands>
Reply cached_list_command(const CommandContext& ctx, const InvokeBody&) {
  return list_reply(common::load_list(ctx.paths, *kCommands.kind, std::nullopt));
}

// The list for the folder of the call's argument record; "rescan" matters only to a kind
// that reuses its cache.
template <const auto& kCommands>
Reply folder_list_command(const CommandContext& ctx, const InvokeBody& call) {
  const ArgNames& names = kCommands.folder_args;
  auto args = parse_folder_args(call, names);
  if (!args) return failure_reply(args.error());
  std::string line = "[";
  line += names.command;
  line += "] args = ";
  line += debug_folder_args(*args, names);
  common::log_line(line);
  const auto cache = args->rescan ? common::FolderCache::Rescan : common::FolderCache::Reuse;
  return list_reply(common::load_list(ctx.paths, *kCommands.kind, args->game_dir, cache));
}

}  // namespace hullscope::commands
