#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace navigator {

class FwlMainWindowCatalogue;
class FwlMainWindowController;

// One row of the software table as the window shows it.
struct FwlUpdateListEntry {
    std::string uniqueSoftwareName;
    std::string displayName;
    std::string version;
    // The size column's text ("12.3 MB"); empty when the package has no size.
    std::string sizeText;
    bool ticked = false;
    bool operator==(const FwlUpdateListEntry&) const = default;
};

// Prints the list the main window would show, for administrators and scripts.
class FwlUpdateListPrinter {
public:
    // The table's rows in the table's order, read through the controller's data source (the
    // cells the window shows) and the catalogue (the unique name of each row).
    static std::vector<FwlUpdateListEntry> entries(const FwlMainWindowController& controller,
                                                   const FwlMainWindowCatalogue& catalogue);

    // A header line, then one line per package; fields separated by tabs, ticked as "yes" or
    // "no". Tabs and line breaks inside a field become spaces.
    static void printText(std::ostream& out, const std::vector<FwlUpdateListEntry>& entries);
    // A JSON array with one object per package: "uniqueSoftwareName", "displayName",
    // "version", "size" (strings) and "ticked" (a boolean).
    static void printJSON(std::ostream& out, const std::vector<FwlUpdateListEntry>& entries);

    // A JSON string literal of UTF-8 text (quotes, backslashes and control characters escaped).
    static std::string jsonString(const std::string& text);
};

} // namespace navigator
