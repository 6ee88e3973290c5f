#pragma once
// How the cache store writes and reads one kind's list record:
//   static std::string pretty_json(const List&);           // the list file's text
//   static Result<List> read(std::string_view whole_text);  // only white space may follow
// A list described by its json_form gets both from common/record_json.hpp; another list
// record specialises ListCodec itself. The store never looks inside a list beyond these two.
namespace hullscope::common {

template <class List>
struct ListCodec;

}  // namespace hullscope::common
