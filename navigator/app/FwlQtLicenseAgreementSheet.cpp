/*
 * Shows the agreement page in a web view and passes the user's choice, or a failed load, to the
 * callbacks given to setActions(). The callbacks are looked up when an event happens, so they can
 * be set or replaced after construction, and an empty one is skipped. The sheet decides nothing
 * about the agreement itself.
 */
#include "navigator/app/FwlQtLicenseAgreementSheet.h"

#include <QMetaObject>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace navigator {

namespace {

constexpr int kSheetWidth = 560;
constexpr int kPageHeight = 360;
constexpr double kButtonWidth = 96;
constexpr double kButtonGap = 8;

} // namespace

FwlQtLicenseAgreementSheet::FwlQtLicenseAgreementSheet(QWidget* parentWindow)
    : FwlQtSheet(parentWindow), web_(new QWebEngineView(this)) {
    web_->setMinimumHeight(kPageHeight);

    auto* row = new FwlButtonRow(kSheetWidth, this);
    agree_ = &row->addButton(QString(), kButtonWidth, FwlButtonRow::kMargin);
    // The inset is 12 + 96 + 8 = 116, which puts this button at x 348, 8 to the left of Agree at
    // 452. Both titles start empty and are set through the button views.
    disagree_ =
        &row->addButton(QString(), kButtonWidth, FwlButtonRow::kMargin + kButtonWidth + kButtonGap);
    connect(&agree_->button(), &QPushButton::clicked, this, [this] {
        if (actions_.agree) {
            actions_.agree();
        }
    });
    connect(&disagree_->button(), &QPushButton::clicked, this, [this] {
        if (actions_.disagree) {
            actions_.disagree();
        }
    });
    // The failure handler shows a modal alert; it runs after the page's signal has returned.
    connect(web_->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (isFailureAfterStart(info)) {
                    // With this sheet as the context object, a queued call is dropped if the sheet
                    // is destroyed before it runs.
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (actions_.loadFailed) {
                                actions_.loadFailed();
                            }
                        },
                        Qt::QueuedConnection);
                }
            });

    layOutSheet(web_, 1, row, kSheetWidth);
}

// Only a failed status can give true, and then the error domain decides: an internal error with
// code -6 gives false, one with code -2 gives true.
bool FwlQtLicenseAgreementSheet::isFailureAfterStart(const QWebEngineLoadingInfo& info) {
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) {
        return false;
    }
    // Chromium's "file not found": the page was not there to start loading.
    constexpr int kFileNotFound = -6;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::NoErrorDomain:
    // An HTTP error status still brings the server's page: a loaded page, not a failure.
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return false;
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return info.errorCode() != kFileNotFound;
    default:
        return true;
    }
}

void FwlQtLicenseAgreementSheet::setActions(FwlLicenseAgreementViewActions actions) {
    actions_ = std::move(actions);
}

void FwlQtLicenseAgreementSheet::loadURL(const std::string& url) {
    web_->setUrl(QUrl(QString::fromStdString(url)));
}

void FwlQtLicenseAgreementSheet::redraw() {
    update();
}

// The base's reject() is not called, so Escape does not close the sheet by itself; that is left to
// the disagree action.
void FwlQtLicenseAgreementSheet::reject() {
    if (actions_.disagree) {
        actions_.disagree();
    }
}

} // namespace navigator
