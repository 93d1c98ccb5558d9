// Arbitrary bytes as a filter expression, evaluated for one record as the client does, again
// and again until it runs from its compiled form and then once more: each time with the
// same outcome as a direct reading of the text.

#include "core/filter/CompiledFilterCache.h"
#include "core/filter/FilterEvaluation.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "tests/core/filter/DirectReading.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>

using namespace filter;

namespace {

class FuzzRecord : public RecordFieldSource {
public:
    std::string valueForFieldKey(const std::string& key) const override {
        const auto it = mFields.find(key);
        return it != mFields.end() ? it->second : std::string();
    }

private:
    std::map<std::string, std::string> mFields{
        {"MFGR", "DEMO"}, {"FNAM", "Ann"}, {"USID", "0A1B2C3D"}, {"CITY", "K\xC3\xB6ln"}};
};

class FuzzDelegate : public HeaderMgrProvider {
public:
    HeaderMgr* getHeaderMgr() override { return &mHeaders; }

private:
    HeaderMgr mHeaders{platform::SystemVersion(platform::SystemLayout("/nonexistent-root"))};
};

// The result, or the error's message after a mark no result can hold (a zero byte).
std::string outcomeOf(const std::function<std::string()>& evaluate) {
    try {
        return evaluate();
    } catch (const ParserError& error) {
        return std::string(1, '\0') + error.message();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    ::setenv(platform::SystemVersion::kOverrideEnvironmentVariable, "10.5.8", 1);
    Parser::setTraceOutput(nullptr);
    static FuzzDelegate delegate;
    setApplicationDelegate(&delegate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzRecord record;
    const std::string_view filter(reinterpret_cast<const char*>(data), size);
    const std::string direct = outcomeOf([&] { return filtertest::readDirectly(filter, &record); });
    for (int round = 0; round <= CompiledFilterCache::kCompiledFrom; ++round) {
        if (outcomeOf([&] { return evaluateFilterForRecord(filter, &record); }) != direct) {
            std::fprintf(stderr, "evaluation %d differs from reading the text directly\n", round);
            std::abort();
        }
    }
    return 0;
}
