#pragma once

#include "tests/support/PrivateCupsServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One private CUPS server per test program, with the queues below. The CUPS calls of the test
// process go to it, and the PPD copies CUPS hands out land in the fixture's own temporary folder.
//
//   queue            PPD                        device
//   Halvane_Laser    HalvaneLaser5.ppd          file:///dev/null   another maker
//   Inkline_Bar      KavroInklineBar.ppd        file:///dev/null   no RID, no market
//   Inkline_D100     KavroInklineD100.ppd       file:///dev/null   the demo printer
//   Inkline_Foo      KavroInklineFoo.ppd        file:///dev/null   lower-case model name, RID 3a
//   Kavro_NoProduct  KavroNoProduct.ppd         file:///dev/null   no product
//   Office_D100      KavroInklineD100.ppd       ipp://127.0.0.1:9/ipp/print
//   Plain_Raw        (none)                     file:///dev/null
class PrinterQueueEnvironment {
public:
    struct Queue {
        std::string name;
        std::filesystem::path ppd;
        std::string deviceURI = "file:///dev/null";
    };

    static std::vector<Queue> queues() {
        const std::filesystem::path printers = DEVICE_FIXTURES_DIR "/printers";
        return {
            {"Halvane_Laser", printers / "HalvaneLaser5.ppd"},
            {"Inkline_Bar", printers / "KavroInklineBar.ppd"},
            {"Inkline_D100", DEMO_PRINTER_PPD},
            {"Inkline_Foo", printers / "KavroInklineFoo.ppd"},
            {"Kavro_NoProduct", printers / "KavroNoProduct.ppd"},
            {"Office_D100", DEMO_PRINTER_PPD, "ipp://127.0.0.1:9/ipp/print"},
            {"Plain_Raw", {}},
        };
    }
};

// Base of the tests that need a running server: starts it once per test program with the given
// queues and skips (with the reason) only when CUPS is not installed.
class PrivateCupsTest : public ::testing::Test {
protected:
    static void startServer(const std::vector<PrinterQueueEnvironment::Queue>& queues) {
        skipReason().clear();
        failure().clear();
        if (const auto missing = PrivateCupsServer::missingTool()) {
            skipReason() = *missing;
            return;
        }
        folder() = std::make_unique<platform::testing::TempDir>();
        server() = std::make_unique<PrivateCupsServer>();
        if (auto error = server()->start(folder()->path() / "cups")) {
            failure() = *error;
            return;
        }
        for (const auto& queue : queues)
            if (auto error = server()->addQueue(queue.name, queue.ppd, queue.deviceURI)) {
                failure() = "queue " + queue.name + ": " + *error;
                return;
            }
    }

    static void stopServer() {
        server().reset();
        folder().reset();
    }

    void SetUp() override {
        if (!skipReason().empty())
            GTEST_SKIP() << skipReason();
        ASSERT_TRUE(failure().empty()) << failure();
        server()->useFromThisProcess();
        std::filesystem::create_directories(copies());
        tmpdir_.emplace("TMPDIR", copies().string());
    }

    // Where CUPS writes the PPD copies it hands out.
    static std::filesystem::path copies() { return folder()->path() / "ppd-copies"; }
    static PrivateCupsServer& cups() { return *server(); }

private:
    static std::unique_ptr<PrivateCupsServer>& server() {
        static std::unique_ptr<PrivateCupsServer> s;
        return s;
    }
    static std::unique_ptr<platform::testing::TempDir>& folder() {
        static std::unique_ptr<platform::testing::TempDir> f;
        return f;
    }
    static std::string& skipReason() {
        static std::string s;
        return s;
    }
    static std::string& failure() {
        static std::string s;
        return s;
    }

    std::optional<platform::testing::ScopedEnv> tmpdir_;
};
