#pragma once
// What the weapon and fighter scorings share. Each kind declares its dimensions once, in a
// table of entries with
//   name        the dimension's key ("dps"), and the weights file's short member name
//   weight_key  the weights row's member name ("dps_weight")
//   score_key   the score record's member name ("dps_score")
//   weight      the weights row's member
//   score       the score record's member
//   weights_at  its place in the weights row
// in the order of its raw values, scales, unrounded scores and score record; the weights row
// may list them in another order (weights_at), which is also the order the total adds them in.
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json/record_json.hpp"

namespace hullscope::common {

// 100 over the 90th-percentile value of `values`, counting only those above 1e-6 (NaN left
// out): the value at min(ceil(n * 0.9f), n - 1) in ascending order; 1 when none is left.
float p90_scale(std::vector<float> values);

// One decimal, halves away from zero, in binary32. A result that is not finite becomes 0: a
// non-finite value, or one beyond about 3.4e37 whose tenfold overflows.
float round_score(float v);

// The place of the dimension named `name` in a table; a name not there does not compile.
template <class Table>
consteval size_t dimension_index(const Table& table, std::string_view name) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return i;
  throw "no dimension of that name";
}

// The table's indices in the weights row's order.
template <const auto& kTable>
constexpr std::array<size_t, kTable.size()> weights_order() {
  std::array<size_t, kTable.size()> order{};
  for (size_t i = 0; i < kTable.size(); ++i) order[kTable[i].weights_at] = i;
  return order;
}

namespace dimension_detail {

template <const auto& kTable, size_t... P>
constexpr auto weight_fields(std::index_sequence<P...>) {
  constexpr auto order = weights_order<kTable>();
  return std::tuple{
      record_form::field(kTable[order[P]].weight_key, kTable[order[P]].weight, record_form::kF32)
          .or_key(kTable[order[P]].name)...};
}

template <const auto& kTable, class Kind, size_t... I>
constexpr auto score_fields(Kind kind, record_form::Absent absent, std::index_sequence<I...>) {
  return std::tuple{record_form::field(kTable[I].score_key, kTable[I].score, kind, absent)...};
}

}  // namespace dimension_detail

// The weights row's fields, in its order: each under its full name, or its short one.
template <const auto& kTable>
constexpr auto weight_fields() {
  return dimension_detail::weight_fields<kTable>(std::make_index_sequence<kTable.size()>{});
}

// The score record's dimension fields, in the table's order.
template <const auto& kTable, class Kind>
constexpr auto score_fields(Kind kind, record_form::Absent absent = record_form::Absent::Fails) {
  return dimension_detail::score_fields<kTable>(kind, absent,
                                                std::make_index_sequence<kTable.size()>{});
}

// weight x score summed in the weights row's order, the first term as it is and each next one
// added to the sum so far; the dimension `skip`, when given, is left out.
template <const auto& kTable, class Weights>
float weighted_sum(const std::array<float, kTable.size()>& scores, const Weights& w,
                   size_t skip = kTable.size()) {
  float sum = 0.0f;
  bool first = true;
  for (size_t i : weights_order<kTable>()) {
    if (i == skip) continue;
    const float term = w.*kTable[i].weight * scores[i];
    sum = first ? term : sum + term;
    first = false;
  }
  return sum;
}

}  // namespace hullscope::common
