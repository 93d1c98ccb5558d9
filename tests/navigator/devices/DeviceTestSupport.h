#pragma once

#include "navigator/devices/FwlScannerInfoManager.h"
#include "navigator/devices/FwlUSBConnectedProductManager.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Small builders of the files that scanner drivers and the navigator's own folder hold.
namespace device_test {

using namespace navigator;

namespace fs = std::filesystem;

inline void writePlist(const fs::path& file, const platform::Value& value) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(platform::PropertyList::writeFile(file, value)) << file;
}

// <root>/Fetchwell.app with the scanner list resource.
inline fs::path writeOwnBundle(const fs::path& root, const platform::Dictionary& scannerList) {
    const fs::path bundle = root / "Fetchwell.app";
    writePlist(bundle / "Contents" / "Resources" /
                   (std::string(FwlScannerInfoManager::kScannerListResource) + ".plist"),
               scannerList);
    return bundle;
}

// A product source that hands out a fixed list and counts how often it was asked.
struct FakeProducts {
    std::optional<std::vector<FwlConnectedProduct>> products;
    int calls = 0;

    FwlScannerInfoManager::ProductSource source() {
        return [this] {
            ++calls;
            return products;
        };
    }
};

inline FwlConnectedProduct product(std::uint16_t productID) {
    return FwlConnectedProduct{std::nullopt, productID};
}

} // namespace device_test
