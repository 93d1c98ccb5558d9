#include "navigator/devices/FwlRCXVersionFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace navigator;

namespace {

using FwlRCXVersionFormat::piecesOfVersion;
using Pieces = std::vector<std::string>;

TEST(FwlRCXVersionFormat, CutsVersionsIntoPieces) {
    const std::string v17 = "ABCDEFGHIJKLMNOPQ";
    struct Case {
        std::string version;
        std::string format;
        Pieces pieces;
    };
    const Case cases[] = {
        {v17, "$(0,5),$(10,1)+$(11,1)+$(8,2)", {"ABCDE", "KLIJ"}},
        {v17, "$(0,6)", {"ABCDEF"}},
        {"GHIJKLMNOPQ", "$(4,1)+$(5,1)+$(2,2)", {"KLIJ"}},
        {"ABC", "$(0,5)", {"ABC"}},                   // fewer characters than asked for
        {"ABC", "$(5,2)", {""}},                      // past the end: an empty piece, not no pieces
        {"ABC", "$(3)", {""}},                        // at the end
        {v17, "$(16)", {"Q"}},                        // one number: to the end
        {v17, "$(3,0)", {""}},                        // no characters
        {v17, "(1,2)", {"BC"}},                       // the "$" is optional
        {v17, "$$(1,2)", {"BC"}},                     // every "$" is dropped
        {v17, " $( 0 , 2 ) , $(2,2) ", {"AB", "CD"}}, // spaces are removed first
        {v17, "$(0,1),$(1,1),$(2,1)", {"A", "B", "C"}},
        {v17, "$(99999999999999999999999)", {""}}, // positions saturate
        {v17, "$(0,99999999999999999999999)", {v17}},
        {v17, "$(0,2),(2,2)", {}}, // items are split at ",$" only
        {v17, "$()", {}},
        {v17, "$(1,2,3)", {}},
        {v17, "$1,2", {}},
        {v17, "$(a)", {}},
        {v17, "$(-1)", {}},
        {v17, "$(+1)", {}},
        {v17, "$(0,)", {}},
        {v17, "$(,1)", {}},
        {v17, "$(0,1)+", {}},     // an empty term
        {v17, "$(0,1),$(x)", {}}, // one bad term spoils the whole format
        {v17, "$(0,1),$", {}},
        {v17, "", {}},
        {"", "$(0,1)", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(piecesOfVersion(c.version, c.format), c.pieces) << c.version << " / " << c.format;
    }
}

} // namespace
