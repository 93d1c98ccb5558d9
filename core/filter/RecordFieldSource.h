#pragma once

#include <string>

namespace filter {

// Keyed access to one registration record, as the field function reads it: the record's
// own attributes by their names, any other key through its fields (matched ignoring letter
// case), empty text when the record has no such field.
class RecordFieldSource {
public:
    virtual ~RecordFieldSource() = default;
    virtual std::string valueForFieldKey(const std::string& key) const = 0;
};

} // namespace filter
