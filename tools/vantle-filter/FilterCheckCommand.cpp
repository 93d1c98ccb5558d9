#include "tools/vantle-filter/FilterCheckCommand.h"

#include "core/filter/FilterEvaluation.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "core/filter/Parser.h"
#include "core/filter/ParserError.h"
#include "core/records/RecordFileParser.h"
#include "core/store/ManagedObjectContext.h"
#include "core/store/RegRecord.h"
#include "core/store/VantleModel.h"
#include "platform/AtomicFile.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>

using filter::evaluateFilterForRecord;
using filter::HeaderMgr;
using filter::HeaderMgrProvider;
using filter::Parser;
using filter::ParserError;
using filter::setApplicationDelegate;

namespace FilterCheckCommand {

namespace {

struct Options {
    std::optional<std::string> recordString;
    std::optional<std::string> recordFile;
    std::optional<std::string> root;
    std::optional<std::string> expression;
    bool trace = false;
    bool help = false;
};

// The checker's own application delegate: it supplies the header fields of this machine
// (or of the given root).
class CheckerDelegate : public HeaderMgrProvider {
public:
    explicit CheckerDelegate(platform::SystemLayout layout)
        : headerMgr_(platform::SystemVersion(std::move(layout))) {
        setApplicationDelegate(this);
    }
    ~CheckerDelegate() override { setApplicationDelegate(nullptr); }
    CheckerDelegate(const CheckerDelegate&) = delete;
    CheckerDelegate& operator=(const CheckerDelegate&) = delete;
    HeaderMgr* getHeaderMgr() override { return &headerMgr_; }

private:
    HeaderMgr headerMgr_;
};

std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        Options& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto takeValue = [&](std::optional<std::string>& slot) -> std::optional<std::string> {
            if (slot) {
                return argument + " given twice";
            }
            if (i + 1 >= arguments.size()) {
                return argument + " needs a value";
            }
            slot = arguments[++i];
            return std::nullopt;
        };
        std::optional<std::string> problem;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--record") {
            problem = takeValue(options.recordString);
        } else if (argument == "--record-file") {
            problem = takeValue(options.recordFile);
        } else if (argument == "--root") {
            problem = takeValue(options.root);
        } else if (argument == "--") {
            if (i + 2 != arguments.size()) {
                return std::string("exactly one expression must follow --");
            }
            options.expression = arguments[i + 1];
            break;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            problem = "unknown option " + argument;
        } else if (options.expression) {
            problem = std::string("more than one expression given (quote the expression)");
        } else {
            options.expression = argument;
        }
        if (problem) {
            return problem;
        }
    }
    if (options.help) {
        return std::nullopt;
    }
    if (!options.expression) {
        return std::string("no expression given");
    }
    if (options.recordString && options.recordFile) {
        return std::string("give --record or --record-file, not both");
    }
    return std::nullopt;
}

// "\t" written as backslash and t on a command line stands for a tab.
std::string unescapeTabs(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The record dictionary of a record file, built as the client builds it (the user's
// identifier under "USID" aside, which only the client has).
std::optional<platform::Dictionary> recordFromFile(const std::string& path, std::ostream& err) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        err << "vantle-filter: cannot read " << path << ": " << ec.message() << "\n";
        return std::nullopt;
    }
    if (size > records::kMaxRecordFileSize) {
        err << "vantle-filter: " << path << " is larger than " << records::kMaxRecordFileSize
            << " bytes\n";
        return std::nullopt;
    }
    platform::Result<std::string> read = platform::readWholeFile(path);
    if (!read) {
        err << "vantle-filter: cannot read " << path << "\n";
        return std::nullopt;
    }
    std::string data = std::move(read).value();
    auto fields = records::recordFieldsOfSections(
        records::parseRecordSections(records::decodeRecordFileLines(data)));
    if (!fields) {
        err << "vantle-filter: " << path
            << " has no Record section (or is not ASCII text); no record is used\n";
        return platform::Dictionary{};
    }
    return fields;
}

} // namespace

std::string usageText() {
    return R"(usage: vantle-filter [--record "MFGR:DEMO\tFNAM:..."] [--record-file FILE.vantlerec]
                     [--root DIR] [--trace] EXPRESSION

Evaluates a channel or topic filter EXPRESSION for one registration record, exactly as the
client does (a fresh evaluator with the "header" and "field" functions), and prints the
result text. The client shows a channel or topic for a record only when the result is
exactly "1".

  --record TEXT        the record as tab-separated CODE:value pieces; "\t" stands for a tab.
                       Without "MFGR" the record has no fields.
  --record-file FILE   a registration record file, read into a record as the client reads
                       it: its "Record" section gives the fields, its "MfgrInfo" section's
                       code (upper-cased) the MFGR field and its "FileInfo" section's id the
                       FLID field. USID, the user's identifier, is the client's own: here
                       it is empty text.
  --root DIR           resolve system paths under DIR (the system version file
                       DIR/System/Library/CoreServices/SystemVersion.plist answers "osys";
                       without it SUITE_SYSTEM_VERSION, else the build's compatibility
                       version).
  --trace              write the evaluator's trace lines to standard error.
  --help               this text.

Without a record, "field" gives empty text for every code.

Exit status: 0 the result is printed on standard output; 2 the expression raised an error,
whose message is printed on standard error; 64 bad arguments; 66 the record file cannot be
read.
)";
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Options options;
    if (const auto problem = parseOptions(arguments, options)) {
        err << "vantle-filter: " << *problem << "\n\n" << usageText();
        return kExitUsage;
    }
    if (options.help) {
        out << usageText();
        return kExitResult;
    }

    std::FILE* previousTrace = Parser::traceOutput();
    Parser::setTraceOutput(options.trace ? stderr : nullptr);
    struct RestoreTrace {
        std::FILE* previous;
        ~RestoreTrace() { Parser::setTraceOutput(previous); }
    } restore{previousTrace};

    CheckerDelegate delegate(options.root ? platform::SystemLayout(*options.root)
                                          : platform::SystemLayout());
    store::ManagedObjectContext context(store::vantleModel());
    store::RegRecord* record = nullptr;
    if (options.recordString) {
        record = context.insertNew<store::RegRecord>(store::RegRecordKeys::kEntity);
        record->setRecordFromString(unescapeTabs(*options.recordString));
    } else if (options.recordFile) {
        const auto fields = recordFromFile(*options.recordFile, err);
        if (!fields) {
            return kExitInput;
        }
        record = context.insertNew<store::RegRecord>(store::RegRecordKeys::kEntity);
        record->setRecordFromDictionary(*fields);
    }

    try {
        out << evaluateFilterForRecord(*options.expression, record) << "\n";
        return kExitResult;
    } catch (const ParserError& error) {
        err << error.message() << "\n";
        return kExitParserError;
    }
}

} // namespace FilterCheckCommand
