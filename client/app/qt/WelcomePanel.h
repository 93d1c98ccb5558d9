#pragma once

#include "client/document/WindowPanelsView.h"

#include <QDialog>

class QPushButton;
class QWebEngineView;

namespace client {

// The terms-of-use panel: the welcome page in its own web view, a control that shows or
// hides the terms text, and the accept and refuse buttons. The buttons only call the
// document's actions; the document decides when the panel closes.
class WelcomePanel : public QDialog {
    Q_OBJECT

public:
    WelcomePanel(const QUrl& page, WindowPanelsView::WelcomeActions actions,
                 QWidget* parent = nullptr);
    ~WelcomePanel() override;

    // Follows the window value "bLicenseIsVisible".
    void setTermsVisible(bool visible);
    bool termsVisible() const { return termsVisible_; }
    // Closes the panel without asking the document again.
    void dismiss();

    QWebEngineView* webView() const { return webView_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* refuseButton() const { return refuse_; }
    QPushButton* termsButton() const { return terms_; }

protected:
    // Escape and the close box refuse, as the refuse button does.
    void reject() override;

private:
    void applyTermsVisibility();

    WindowPanelsView::WelcomeActions actions_;
    QWebEngineView* webView_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* refuse_ = nullptr;
    QPushButton* terms_ = nullptr;
    bool termsVisible_ = false;
    bool pageLoaded_ = false;
    bool dismissing_ = false;
};

} // namespace client
