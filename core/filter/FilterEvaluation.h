#pragma once

#include "core/filter/RecordFieldSource.h"

#include <string>
#include <string_view>

namespace filter {

// Evaluates a filter for one record as the client does: a fresh Parser with "header" and a
// "field" bound to the record, one evaluation. The text is read as a zero-terminated text
// would be (it ends at its first zero byte); a byte outside 7-bit ASCII anywhere in it
// raises ParserError, as does every evaluation error. Only a result of exactly "1" passes.
// The same few texts come back record after record: a text this thread has evaluated lately
// is not checked again, and once it keeps coming back it is run from its compiled form
// (CompiledFilterCache) instead of read, with the same calls, trace lines and outcome.
std::string evaluateFilterForRecord(std::string_view filter, const RecordFieldSource* record);

} // namespace filter
