#pragma once

#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/filter/Parser.h"
#include "core/filter/RecordFieldSource.h"
#include "platform/DebugLog.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace filtertest {

using namespace filter;

// A record with fixed fields, looked up exactly.
class FakeRecord : public RecordFieldSource {
public:
    FakeRecord(std::initializer_list<std::pair<const std::string, std::string>> fields)
        : mFields(fields) {}
    std::string valueForFieldKey(const std::string& key) const override {
        const auto it = mFields.find(key);
        return it != mFields.end() ? it->second : std::string();
    }

private:
    std::map<std::string, std::string> mFields;
};

// A folder of its own under the system temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "filtertest-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        mPath = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// A fixture system root: the system version file is written (or removed) under it.
class SystemRoot {
public:
    SystemRoot() { ::unsetenv(platform::SystemVersion::kOverrideEnvironmentVariable); }

    platform::SystemLayout layout() const { return platform::SystemLayout(mFolder.path()); }
    // Without a version file the query answers kCompatibilityVersion (not the build's, so
    // that the tests do not depend on it).
    static constexpr const char* kCompatibilityVersion = "10.6.8";
    platform::SystemVersion systemVersion() const {
        return platform::SystemVersion(layout(), kCompatibilityVersion);
    }
    // A query with nothing to fall back on: empty text without a version file.
    platform::SystemVersion systemVersionWithoutFallback() const {
        return platform::SystemVersion(layout(), "");
    }

    void writeVersionFile(const platform::Dictionary& contents) const {
        const auto file = layout().resolve(platform::SystemLayout::kSystemVersionFile);
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::PropertyList::writeFile(file, platform::Value(contents)));
    }
    void setProductVersion(const std::string& version) const {
        writeVersionFile({{"ProductName", platform::Value("Mac OS X")},
                          {"ProductVersion", platform::Value(version)}});
    }
    void removeVersionFile() const {
        std::filesystem::remove(layout().resolve(platform::SystemLayout::kSystemVersionFile));
    }

private:
    TempFolder mFolder;
};

// The application delegate as the header function sees it, installed for its lifetime.
class FakeDelegate : public HeaderMgrProvider {
public:
    explicit FakeDelegate(HeaderMgr* headers) : mHeaders(headers) { setApplicationDelegate(this); }
    ~FakeDelegate() override { setApplicationDelegate(nullptr); }
    HeaderMgr* getHeaderMgr() override { return mHeaders; }

private:
    HeaderMgr* mHeaders;
};

// Turns the client's trace log on (HV_LOG_LEVEL 1) and collects its lines.
class TraceLogCapture {
public:
    TraceLogCapture() {
        platform::UserDefaults::standard() =
            platform::UserDefaults(std::nullopt, {"test", "-HV_LOG_LEVEL", "1"});
        platform::resetDebugLogLevelForTesting();
        platform::Log::setSink([this](std::string_view line) { mLines.emplace_back(line); });
    }
    ~TraceLogCapture() {
        platform::Log::setSink({});
        platform::UserDefaults::standard() = platform::UserDefaults();
        platform::resetDebugLogLevelForTesting();
    }
    TraceLogCapture(const TraceLogCapture&) = delete;
    TraceLogCapture& operator=(const TraceLogCapture&) = delete;
    const std::vector<std::string>& lines() const { return mLines; }

private:
    std::vector<std::string> mLines;
};

// The evaluator's trace lines, pointed at a file of their own for the object's life.
class TraceFile {
public:
    TraceFile() : mFile(std::tmpfile()) { Parser::setTraceOutput(mFile); }
    ~TraceFile() {
        Parser::setTraceOutput(nullptr);
        std::fclose(mFile);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    std::FILE* file() const { return mFile; }
    std::string written() const {
        std::fflush(mFile);
        std::rewind(mFile);
        std::string text;
        char buffer[512];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, mFile)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    std::FILE* mFile;
};

// Outcome of one evaluation: its text, or the message of the ParserError it raised.
struct Outcome {
    bool raised = false;
    std::string text;
    bool operator==(const Outcome&) const = default;
};

inline Outcome result(std::string text) {
    return {false, std::move(text)};
}
inline Outcome error(std::string message) {
    return {true, std::move(message)};
}

inline void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << (outcome.raised ? "error \"" : "result \"") << outcome.text << '"';
}

} // namespace filtertest
