/*
 * Maps the product IDs of connected devices to scanner names. The constructor records the paths of
 * matching data sources once; reloadScannerList then asks the product source for devices and
 * passes each ID to SIM_ScannerName, which tries three lookups in turn. The names replace the
 * stored list, which is empty of value until the first reload. Lookup failures are absent values,
 * so a missing or malformed property list just lets the search go on.
 */
#include "navigator/devices/FwlScannerInfoManager.h"

#include "navigator/workflow/NSFileManagerExtension.h"
#include "navigator/workflow/NSStringExtension.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <cstdio>

namespace navigator {

namespace {

// A property list file read as a dictionary; absent when missing, unreadable or another type.
std::optional<platform::Dictionary>
dictionaryAtPath(const std::optional<std::filesystem::path>& path) {
    if (!path)
        return std::nullopt;
    auto value = platform::PropertyList::readFile(*path);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return *value->asDictionary();
}

std::optional<std::string> stringAt(const platform::Dictionary& dictionary, std::string_view key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString())
        return std::nullopt;
    return *it->second.asString();
}

// Hands back a borrowed pointer rather than a copy, so the outer dictionary must outlive its use.
// Callers test for null before going a level deeper.
const platform::Dictionary* dictionaryAt(const platform::Dictionary& dictionary,
                                         std::string_view key) {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : it->second.asDictionary();
}

// The "product" of a data source's USB entry as an unsigned number: numbers as they are, text
// as hexadecimal.
std::optional<std::uint32_t> productValue(const platform::Value& value) {
    if (value.isString())
        return NSStringExtension::unsignedIntValue(*value.asString());
    if (value.isInteger() || value.isReal() || value.isBoolean())
        return static_cast<std::uint32_t>(value.integerValue());
    return std::nullopt;
}

} // namespace

// The driver folder is scanned only here, so a data source installed later is not seen by this
// manager, even after reloadScannerList. The list stays absent when the folder cannot be listed or
// holds no match; the name test is case-sensitive.
FwlScannerInfoManager::FwlScannerInfoManager(platform::SystemLayout layout,
                                             std::filesystem::path ownBundle,
                                             ProductSource products)
    : layout_(std::move(layout)), ownBundle_(std::move(ownBundle)), products_(std::move(products)) {
    const std::filesystem::path folder = layout_.resolve(kTwainDataSourcesFolder);
    const auto entries = NSFileManagerExtension::contentsOfDirectoryAtPath(folder, {});
    if (!entries)
        return;
    std::vector<std::string> drivers;
    for (const std::string& name : *entries)
        if (name.starts_with("KAVRO ") && name.ends_with(".ds"))
            drivers.push_back((folder / name).string());
    if (!drivers.empty())
        array_twainDriverList = std::move(drivers);
}

FwlScannerInfoManager& FwlScannerInfoManager::sharedManager() {
    static FwlScannerInfoManager* manager =
        new FwlScannerInfoManager(platform::SystemLayout(), platform::Bundle::main().bundlePath());
    return *manager;
}

std::string FwlScannerInfoManager::productIDKey(std::uint16_t productID) {
    // Four digits hold any 16-bit ID, so a key is six characters plus the terminator. 0x2A gives
    // "0x002A": the zero padding and upper-case digits matter because the key is looked up as
    // exact text.
    char key[16];
    std::snprintf(key, sizeof key, "0x%04X", static_cast<unsigned>(productID));
    return key;
}

// Builds the new list aside and then replaces the old one, so names of unplugged devices do not
// linger. Products without an ID or a known name are skipped. Two devices of the same model give
// the same name twice, in the order of the product source.
void FwlScannerInfoManager::reloadScannerList() {
    std::vector<std::string> names;
    const auto products = products_ ? products_() : std::nullopt;
    if (products)
        for (const FwlConnectedProduct& product : *products)
            if (product.ProductID)
                if (auto name = SIM_ScannerName(*product.ProductID))
                    names.push_back(std::move(*name));
    if (names.empty())
        array_scannerName.reset();
    else
        array_scannerName = std::move(names);
}

// The order sets precedence: a name from an installed data source wins over the navigator's own
// list, and the application's model information is the last resort. The first lookup compares
// numbers; the other two share the text key.
std::optional<std::string> FwlScannerInfoManager::SIM_ScannerName(std::uint16_t productID) const {
    if (auto name = SIM_TwainScannerName(productID))
        return name;
    const std::string key = productIDKey(productID);
    if (auto name = SIM_OwnListScannerName(key))
        return name;
    return SIM_ModelInfoScannerName(key);
}

std::optional<std::string>
FwlScannerInfoManager::SIM_TwainScannerName(std::uint16_t productID) const {
    if (!array_twainDriverList)
        return std::nullopt;
    // A data source lacking the expected entries is passed over, not treated as the end of the
    // search, so one incomplete driver does not hide those after it.
    for (const std::string& path : *array_twainDriverList) {
        const platform::Bundle dataSource{std::filesystem::path(path)};
        const platform::Dictionary* usb = dictionaryAt(dataSource.infoDictionary(), "usb");
        if (!usb)
            continue;
        const auto devices = usb->find(std::string_view("IOUSBDevice"));
        if (devices == usb->end() || !devices->second.isArray())
            continue;
        for (const platform::Value& entry : *devices->second.asArray()) {
            const platform::Value* product = entry.find("product");
            if (!product)
                continue;
            const auto value = productValue(*product);
            // Compared at 32 bits, so an entry of 0x10220 does not match product 0x0220, as it
            // would if cut to 16 bits first.
            if (!value || *value != productID)
                continue;
            // Read only after an ID matches. Without a usable "TwainName" the search continues,
            // and a later entry or data source may still supply the name.
            const auto deviceInfo =
                dictionaryAtPath(dataSource.pathForResource("DeviceInfo", "plist"));
            if (!deviceInfo)
                continue;
            if (auto name = stringAt(*deviceInfo, "TwainName"))
                return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string>
FwlScannerInfoManager::SIM_OwnListScannerName(const std::string& key) const {
    const platform::Bundle own(ownBundle_);
    const auto list =
        dictionaryAtPath(own.pathForResource(std::string(kScannerListResource), "plist"));
    if (!list)
        return std::nullopt;
    return stringAt(*list, key);
}

std::optional<std::string>
FwlScannerInfoManager::SIM_ModelInfoScannerName(const std::string& key) const {
    const platform::Bundle application(layout_.resolve(kScannerApplication));
    const auto modelInfo = dictionaryAtPath(application.pathForResource("ModelInfo", "plist"));
    if (!modelInfo)
        return std::nullopt;
    const platform::Dictionary* model = dictionaryAt(*modelInfo, key);
    if (!model)
        return std::nullopt;
    const platform::Dictionary* regions = dictionaryAt(*model, "Region Name");
    if (!regions)
        return std::nullopt;
    // "WW" is preferred; "Generic" is used when "WW" is missing or is not text. With neither, the
    // device has no name and reloadScannerList leaves it out.
    if (auto name = stringAt(*regions, "WW"))
        return name;
    return stringAt(*regions, "Generic");
}

} // namespace navigator
