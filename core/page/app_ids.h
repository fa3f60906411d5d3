// Programs known by identifier. On Linux the workspace names a program by its desktop entry id
// (the name of its .desktop file, which Flatpak programs share with their application id), or by
// its window class in lower case when no entry is found; packagers spell these in any letter case,
// and some hand them on with the ".desktop" ending. Identifiers are compared through `AppIds::same`
// alone. The profiles' tables of them are in core/page/profiles/program_ids.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvak::AppIds {

// The identifier as the tables compare it: in lower case, a ".desktop" ending left off.
std::string normalized(std::string_view id);

// Whether two identifiers name the same program.
bool same(std::string_view a, std::string_view b);

// Whether `id` names one of the programs of `table`; an absent identifier names none.
bool isOneOf(const std::optional<std::string>& id, std::span<const std::string_view> table);

}  // namespace orvak::AppIds
