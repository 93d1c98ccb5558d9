#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navigator {

// What the catalogue and the workflow need to know of the devices connected to this computer.
// The program hands the printer manager (navigator/devices) to the catalogue at start-up;
// tests hand in a fixed list.
class FwlConnectedDevices {
public:
    virtual ~FwlConnectedDevices() = default;

    // All connected model names, printers first, then scanners; absent when none was found.
    virtual std::optional<std::vector<std::string>> registrationModelList() = 0;
    // Printer model names only; absent when no printer was found.
    virtual std::optional<std::vector<std::string>> printerModelList() = 0;
    // Print-queue name to model name, one entry per queue of the maker's printers.
    virtual std::map<std::string, std::string> registrationPrinterInfo() = 0;
    // The RID of a model key, upper-cased; absent when unknown.
    virtual std::optional<std::string>
    ridWithModelName(const std::optional<std::string>& model) = 0;
};

} // namespace navigator
