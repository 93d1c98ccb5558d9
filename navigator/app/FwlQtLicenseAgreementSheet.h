#pragma once

#include "navigator/app/FwlButtonRow.h"
#include "navigator/app/FwlQtSheet.h"
#include "navigator/workflow/FwlLicenseAgreementView.h"

#include <QWebEngineLoadingInfo>

class QWebEngineView;

namespace navigator {

// The terms-of-use sheet: a window-modal dialog over its parent window with the explanatory
// line, a web view with the agreement page, and Disagree and Agree at the bottom right.
// Escape and closing the window count as Disagree.
class FwlQtLicenseAgreementSheet : public FwlQtSheet<FwlLicenseAgreementView> {
    Q_OBJECT

public:
    explicit FwlQtLicenseAgreementSheet(QWidget* parentWindow);

    // Failures that stop a page after it started loading; failing to reach it (connection,
    // name lookup, certificate, a missing file) is not one of them, and an HTTP error status
    // brings the server's page, which is a loaded page.
    static bool isFailureAfterStart(const QWebEngineLoadingInfo& info);

    QWebEngineView* webView() const { return web_; }
    QPushButton* agreePushButton() { return &agree_->button(); }
    QPushButton* disagreePushButton() { return &disagree_->button(); }

    FwlButtonView& agreeButton() override { return *agree_; }
    FwlButtonView& disagreeButton() override { return *disagree_; }
    void setActions(FwlLicenseAgreementViewActions actions) override;
    void loadURL(const std::string& url) override;
    void redraw() override;

public slots:
    void reject() override;

private:
    QWebEngineView* web_;
    FwlQtButton* agree_;
    FwlQtButton* disagree_;
    FwlLicenseAgreementViewActions actions_;
};

} // namespace navigator
