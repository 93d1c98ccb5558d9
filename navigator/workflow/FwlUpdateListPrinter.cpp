/*
 * Reads the software table row by row and writes it as tab-separated text or as JSON. The rows are
 * first copied into plain entries, and both printers work on those alone, so they need neither the
 * controller nor the catalogue. Each printer treats the characters that would break its own format
 * and flushes the stream when done.
 */
#include "navigator/workflow/FwlUpdateListPrinter.h"

#include "navigator/workflow/FwlMainWindowController.h"
#include "navigator/workflow/FwlMainWindowServices.h"

#include <cstdio>

namespace navigator {

namespace {

// A cell without a value, or with one that is not a string, gives empty text, so the column is
// still printed but blank.
std::string cellText(const FwlMainWindowController::TableCell& cell) {
    return cell.value && cell.value->isString() ? cell.value->stringValue() : std::string();
}

// One field of the plain-text form: it must not break the line or the columns.
std::string textField(const std::string& text) {
    // Replacement is one for one, so a "\r\n" pair becomes two spaces.
    std::string field = text;
    for (char& c : field) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return field;
}

} // namespace

std::vector<FwlUpdateListEntry>
FwlUpdateListPrinter::entries(const FwlMainWindowController& controller,
                              const FwlMainWindowCatalogue& catalogue) {
    std::vector<FwlUpdateListEntry> rows;
    // The same row number is used for the controller and the catalogue, so the table must not
    // change or be reordered while the loop runs.
    const std::size_t count = controller.numberOfRowsInTableView();
    for (std::size_t row = 0; row < count; ++row) {
        FwlUpdateListEntry entry;
        entry.uniqueSoftwareName = catalogue.uniqueSoftwareNameAtIndex(row).value_or("");
        entry.displayName =
            cellText(controller.tableViewObjectValue(FwlMainWindowController::kColumnName, row));
        entry.version =
            cellText(controller.tableViewObjectValue(FwlMainWindowController::kColumnVersion, row));
        entry.sizeText =
            cellText(controller.tableViewObjectValue(FwlMainWindowController::kColumnSize, row));
        const FwlMainWindowController::TableCell ticked =
            controller.tableViewObjectValue(FwlMainWindowController::kColumnInstall, row);
        // A tick cell without a value counts as not ticked.
        entry.ticked = ticked.value && ticked.value->boolValue();
        rows.push_back(std::move(entry));
    }
    return rows;
}

void FwlUpdateListPrinter::printText(std::ostream& out,
                                     const std::vector<FwlUpdateListEntry>& entries) {
    // The header is written even when there are no rows, so a reader can always skip the first
    // line.
    out << "unique software name\tname\tversion\tsize\tticked\n";
    for (const FwlUpdateListEntry& entry : entries) {
        out << textField(entry.uniqueSoftwareName) << '\t' << textField(entry.displayName) << '\t'
            << textField(entry.version) << '\t' << textField(entry.sizeText) << '\t'
            << (entry.ticked ? "yes" : "no") << '\n';
    }
    out.flush();
}

void FwlUpdateListPrinter::printJSON(std::ostream& out,
                                     const std::vector<FwlUpdateListEntry>& entries) {
    out << '[';
    bool first = true;
    for (const FwlUpdateListEntry& entry : entries) {
        // The separator goes before each object, not after it, which avoids a comma after the last
        // one that JSON would not allow.
        out << (first ? "\n" : ",\n");
        first = false;
        out << "  {\"uniqueSoftwareName\": " << jsonString(entry.uniqueSoftwareName)
            << ", \"displayName\": " << jsonString(entry.displayName)
            << ", \"version\": " << jsonString(entry.version)
            << ", \"size\": " << jsonString(entry.sizeText)
            << ", \"ticked\": " << (entry.ticked ? "true" : "false") << '}';
    }
    // With no entries nothing has followed the opening bracket, so the output is "[]" on one line.
    out << (entries.empty() ? "]\n" : "\n]\n");
    out.flush();
}

std::string FwlUpdateListPrinter::jsonString(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the "below 0x20" test. As unsigned values they are 0x80 or more and are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            literal += "\\\"";
            break;
        case '\\':
            literal += "\\\\";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            literal += "\\r";
            break;
        case '\t':
            literal += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                literal += escaped;
            } else {
                literal += c;
            }
        }
    }
    literal += '"';
    return literal;
}

} // namespace navigator
