#include "core/filter/Parser.h"

#include <gtest/gtest.h>

using namespace filter;

namespace {

// Trace lines of the evaluator would flood the test output; tests that check them point
// the trace at a file of their own.
class SilentTrace : public ::testing::Environment {
public:
    void SetUp() override { Parser::setTraceOutput(nullptr); }
};

const auto* const kSilentTrace = ::testing::AddGlobalTestEnvironment(new SilentTrace);

} // namespace
