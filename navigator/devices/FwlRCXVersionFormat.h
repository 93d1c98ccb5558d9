#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// The small language that cuts a firmware version string into comparable pieces.
//
// A format such as "$(0,5),$(10,1)+$(11,1)+$(8,2)" is split at every ",$" into items; each
// item gives one piece. Within an item every "$" is dropped and the rest is split at "+" into
// terms whose texts are joined: "(o,l)" takes l characters from position o (fewer at the
// end), "(o)" takes everything from o; a position at or past the end adds nothing. Spaces in
// the format are ignored.
namespace FwlRCXVersionFormat {

// The pieces of version under format: one per item. Empty when the version or the format is
// empty, or when any term is not "(o)" or "(o,l)" with decimal numbers.
std::vector<std::string> piecesOfVersion(std::string_view version, std::string_view format);

} // namespace FwlRCXVersionFormat

} // namespace navigator
