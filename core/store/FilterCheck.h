#pragma once

#include "platform/Value.h"

#include <string_view>
#include <vector>

namespace store {

class RegRecord;

// Whether a channel or topic filter hides its owner: no filter (absent or shorter than three
// characters) hides nothing; otherwise the owner is hidden unless some record makes the
// filter give exactly "1". A filter that raises a parser error counts as not passing for that
// record. `owner` names the kind ("Topic", "Channel") in the trace lines.
bool isHiddenByFilter(const platform::Value& filter, const std::vector<RegRecord*>& records,
                      std::string_view owner);

} // namespace store
