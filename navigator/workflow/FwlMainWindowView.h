#pragma once

#include "navigator/workflow/FwlLicenseAgreementView.h"
#include "navigator/workflow/FwlNibUtility.h"
#include "navigator/workflow/FwlProgressView.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// One sort key of the software table: a column identifier and its direction.
struct FwlSortDescriptor {
    std::string key;
    bool ascending = true;
    bool operator==(const FwlSortDescriptor&) const = default;
};

// A menu item as the main window controller sees it: its title and the action it sends
// ("open_InstallLog:", "terminate_Application:", ...).
class FwlMenuItemView {
public:
    virtual ~FwlMenuItemView() = default;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string action() const = 0;
};

// The navigator's main window: the guide line, the software table with its check-box column,
// the description text of the selected software, Install and Close, the application's menus,
// and the two sheets shown over it. The table reads its rows from the controller.
class FwlMainWindowView {
public:
    virtual ~FwlMainWindowView() = default;

    virtual void setGuideString(const std::string& text) = 0;
    virtual void setInfoText(const std::string& text) = 0;

    // The table re-reads every row from the controller; the selected row stays selected while
    // it exists, though it may now show other software.
    virtual void reloadTable() = 0;
    virtual std::optional<std::size_t> selectedRow() const = 0;
    // Selects one row, replacing any selection.
    virtual void selectRow(std::size_t row) = 0;
    virtual void setSortDescriptors(const std::vector<FwlSortDescriptor>& descriptors) = 0;
    // The column with an identifier ("install", "name", "version", "size"); null if none.
    virtual FwlTableColumnView* tableColumn(std::string_view identifier) = 0;

    virtual FwlButtonView& installButton() = 0;
    virtual FwlButtonView& closeButton() = 0;
    virtual void setInstallButtonEnabled(bool enabled) = 0;

    virtual std::string windowTitle() const = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    // Centres the window on its screen.
    virtual void centerWindow() = 0;
    // Shows the window and makes it the key window.
    virtual void showWindow() = 0;
    // True while a sheet (progress or terms of use) is attached to the window.
    virtual bool hasAttachedSheet() const = 0;

    // Every item of every submenu of the application's menu bar (one level deep).
    virtual std::vector<FwlMenuItemView*> menuItems() = 0;

    virtual FwlProgressView& progressView() = 0;
    virtual FwlLicenseAgreementView& licenseAgreementView() = 0;
};

} // namespace navigator
