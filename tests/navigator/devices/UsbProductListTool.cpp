// Prints what USB discovery finds, for the tests that run it on emulated devices
// (umockdev-run): one line per connected product, or with --root and --bundle one line per
// scanner name; "absent" when there is nothing.
#include "navigator/devices/FwlScannerInfoManager.h"
#include "navigator/devices/FwlUSBConnectedProductManager.h"

#include <cstdio>
#include <string>

using namespace navigator;

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--root" && std::string(argv[3]) == "--bundle") {
        FwlScannerInfoManager manager{platform::SystemLayout(argv[2]), argv[4]};
        manager.reloadScannerList();
        if (!manager.scannerNameList()) {
            std::puts("absent");
            return 0;
        }
        for (const std::string& name : *manager.scannerNameList())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc != 1) {
        std::fputs("usage: fwl-test-usb-products [--root DIR --bundle DIR]\n", stderr);
        return 64;
    }
    const auto products = FwlUSBConnectedProductManager::connectedProductList();
    if (!products) {
        std::puts("absent");
        return 0;
    }
    for (const FwlConnectedProduct& product : *products)
        std::printf("%s %s\n",
                    product.ProductID
                        ? FwlScannerInfoManager::productIDKey(*product.ProductID).c_str()
                        : "-",
                    product.DeviceName ? product.DeviceName->c_str() : "-");
    return 0;
}
