#pragma once

#include "core/filter/Parser.h"
#include "core/filter/RecordFieldSource.h"

#include <string>
#include <vector>

namespace filter {

// Binds the field function of a Parser to one record (not owned). The hook is the
// function's context, so it must stay in place as long as the Parser may call "field".
class RecordSexpHook {
public:
    RecordSexpHook(Parser& parser, const RecordFieldSource* record);
    ~RecordSexpHook();
    RecordSexpHook(const RecordSexpHook&) = delete;
    RecordSexpHook& operator=(const RecordSexpHook&) = delete;

    // Empty text when the context is null, else the hook's doSexpField.
    static std::string sexp_field(const std::vector<std::string>& args, void* context);

    // The record's value for the one field code given. Raises ParserError on a wrong
    // argument count and when the value holds a byte outside 7-bit ASCII.
    std::string doSexpField(const std::vector<std::string>& args) const;

private:
    const RecordFieldSource* mRecord;
};

} // namespace filter
