/*
 * Checks which web view navigations stay in the view, which go to the default browser and which
 * get a page window, and which addresses may load at all. The two policy tests walk a table of
 * cases, giving each row its own delegate on a recording workspace. They compare both the returned
 * decision and the addresses the workspace was asked to open, so a correct decision with a stray
 * or missing open still fails. The last test calls the address predicates directly, with no
 * delegate.
 */
#include "client/app/WebViewPolicyDelegate.h"

#include "client/document/PageAddress.h"
#include "tests/support/RecordingWorkspace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace client;

namespace {

using Decision = WebViewPolicyDelegate::Decision;
using Type = WebViewPolicyDelegate::NavigationType;

const char* kLink = "https://example.invalid/offer";

TEST(WebViewPolicyDelegateTest, NavigationsStayInTheViewUnlessALinkIsClicked) {
    struct Case {
        const char* name;
        Type type;
        // A missing address and an empty one are separate inputs with the same expected result:
        // LoadInView, and nothing passed to the workspace.
        std::optional<std::string> url;
        bool workspaceOpens;
        Decision decision;
        // Lists attempts, not successes: when the browser fails, the row still expects kLink here,
        // while the decision falls back to LoadInView.
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"clicked link", Type::LinkClicked, kLink, true, Decision::OpenInDefaultBrowser, {kLink}},
        {"clicked link, browser fails",
         Type::LinkClicked,
         kLink,
         false,
         Decision::LoadInView,
         {kLink}},
        {"clicked link without address",
         Type::LinkClicked,
         std::nullopt,
         true,
         Decision::LoadInView,
         {}},
        {"clicked link, empty address", Type::LinkClicked, "", true, Decision::LoadInView, {}},
        {"form post", Type::FormSubmitted, kLink, true, Decision::LoadInView, {}},
        {"form resubmission", Type::FormResubmitted, kLink, true, Decision::LoadInView, {}},
        {"back or forward", Type::BackForward, kLink, true, Decision::LoadInView, {}},
        {"reload", Type::Reload, kLink, true, Decision::LoadInView, {}},
        {"other (a load by the program)", Type::Other, kLink, true, Decision::LoadInView, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder per row keeps openedURLs from carrying over; openSucceeds must be set
        // before the decision is asked for, since the open happens during that call.
        platform::testing::RecordingWorkspace workspace;
        workspace.openSucceeds = c.workspaceOpens;
        WebViewPolicyDelegate delegate(workspace);
        EXPECT_EQ(delegate.decidePolicyForNavigationAction(c.type, c.url), c.decision);
        EXPECT_EQ(workspace.openedURLs, c.opened);
    }
}

// The frame name is matched exactly: "_blank" and "" go to the browser, but "_BLANK" gets a page
// window. A failed open falls back to the view, not to a page window.
TEST(WebViewPolicyDelegateTest, BlankWindowsGoToTheBrowserAndNamedOnesToAPageWindow) {
    struct Case {
        const char* name;
        const char* frameName;
        bool workspaceOpens;
        Decision decision;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"_blank", "_blank", true, Decision::OpenInDefaultBrowser, {kLink}},
        {"no name (how _blank reaches a new window)",
         "",
         true,
         Decision::OpenInDefaultBrowser,
         {kLink}},
        {"_blank, browser fails", "_blank", false, Decision::LoadInView, {kLink}},
        {"named target", "details", true, Decision::OpenPageWindow, {}},
        {"_BLANK is a name like any other", "_BLANK", true, Decision::OpenPageWindow, {}},
        {"_self as a window name", "_self", true, Decision::OpenPageWindow, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::testing::RecordingWorkspace workspace;
        workspace.openSucceeds = c.workspaceOpens;
        WebViewPolicyDelegate delegate(workspace);
        EXPECT_EQ(delegate.decidePolicyForNewWindowAction(c.frameName, kLink), c.decision);
        EXPECT_EQ(workspace.openedURLs, c.opened);
    }
}

} // namespace

namespace {

TEST(PageAddressTest, OnlyWebPagesAndOwnResourcesLoad) {
    // The scheme decides regardless of case, so "HTTPS:" passes. Browsers drop tabs inside an
    // address, so "java\tscript:" must be refused like "javascript:". An address without a scheme
    // is refused too.
    const std::pair<const char*, bool> pages[] = {
        {"http://127.0.0.1/offer.html", true},
        {"HTTPS://example.invalid/", true},
        {"qrc:/pages/welcome.html", true},
        {"about:blank", true},
        {"javascript:alert(1)", false},
        {" \tJavaScript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"file:///etc/passwd", false},
        {"-http://x", false},
        {"about:config", false},
        {"", false},
        {"offer.html", false},
    };
    for (const auto& [address, loads] : pages) {
        EXPECT_EQ(isLoadablePageAddress(address), loads) << address;
    }
    // Icons have a narrower rule than pages: qrc: addresses load as pages but are not fetched as
    // icons.
    EXPECT_TRUE(isFetchableIconAddress("https://example.invalid/icon.png"));
    EXPECT_FALSE(isFetchableIconAddress("file:///home/user/.ssh/id_rsa"));
    EXPECT_FALSE(isFetchableIconAddress("qrc:/icon.png"));
}

} // namespace
