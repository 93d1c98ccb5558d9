/*
 * Shows a welcome page with terms, accept and refuse buttons, and reports each click through the
 * supplied actions. Clicks change nothing in the panel themselves: the owner answers by calling
 * setTermsVisible or dismiss. The terms state is kept here and sent to the page once it has
 * loaded.
 */
#include "client/app/qt/WelcomePanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace client {

WelcomePanel::WelcomePanel(const QUrl& page, WindowPanelsView::WelcomeActions actions,
                           QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)) {
    setWindowTitle(tr("Welcome to Vantle"));
    setObjectName("welcomePanel");
    // A panel of its own: modal for the whole program, not attached to the message window.
    setWindowModality(Qt::ApplicationModal);
    resize(620, 520);

    webView_ = new QWebEngineView(this);
    webView_->setObjectName("messagingWebView");
    terms_ = new QPushButton(this);
    terms_->setObjectName("termsButton");
    refuse_ = new QPushButton(tr("Refuse"), this);
    refuse_->setObjectName("refuseButton");
    accept_ = new QPushButton(tr("Accept"), this);
    accept_->setObjectName("acceptButton");
    accept_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(terms_);
    buttons->addStretch(1);
    buttons->addWidget(refuse_);
    buttons->addWidget(accept_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(webView_, 1);
    layout->addLayout(buttons);

    connect(accept_, &QPushButton::clicked, this, [this] {
        if (actions_.accept) {
            actions_.accept();
        }
    });
    connect(refuse_, &QPushButton::clicked, this, [this] {
        if (actions_.refuse) {
            actions_.refuse();
        }
    });
    connect(terms_, &QPushButton::clicked, this, [this] {
        // The current state picks the opposite request: with the terms hidden the button runs
        // showTerms. The label changes only when setTermsVisible is called.
        const auto& action = termsVisible_ ? actions_.hideTerms : actions_.showTerms;
        if (action) {
            action();
        }
    });
    // A state set while the page was still loading is applied now. After a failed load pageLoaded_
    // is false and no script is run.
    connect(webView_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        pageLoaded_ = ok;
        applyTermsVisibility();
    });

    // Gives the terms button its first label; no script runs yet because the page has not loaded.
    applyTermsVisibility();
    webView_->load(page);
}

WelcomePanel::~WelcomePanel() = default;

void WelcomePanel::setTermsVisible(bool visible) {
    termsVisible_ = visible;
    applyTermsVisibility();
}

void WelcomePanel::applyTermsVisibility() {
    terms_->setText(termsVisible_ ? tr("Hide Terms") : tr("Show Terms"));
    if (pageLoaded_) {
        // The welcome page defines setTermsVisible; a page without it is left as it is.
        webView_->page()->runJavaScript(
            QStringLiteral("if (typeof setTermsVisible === 'function') setTermsVisible(%1);")
                .arg(termsVisible_ ? "true" : "false"));
    }
}

// The flag is set before closing so that a reject arriving from then on goes to QDialog instead of
// running the refuse action again.
void WelcomePanel::dismiss() {
    dismissing_ = true;
    QDialog::done(QDialog::Accepted);
}

// Until dismiss is called, a reject only runs the refuse action and the panel stays open.
void WelcomePanel::reject() {
    if (dismissing_) {
        QDialog::reject();
        return;
    }
    if (actions_.refuse) {
        actions_.refuse();
    }
}

} // namespace client
