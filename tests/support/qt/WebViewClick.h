#pragma once

// A user's click on a web view, made reliable: WebEngine drops a click that reaches it before
// its first composited frame, so the click waits until the page's own hit test finds an
// element of the expected tag at the point, and is sent again (a bounded number of times)
// until what it should cause has happened.

#include "tests/support/qt/QtWait.h"

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>

namespace suite::testing {

inline bool clickWebViewUntil(QWebEngineView* view, QPoint point, const QString& tagName,
                              const std::function<bool()>& happened) {
    const QString hitTest = QStringLiteral("(function(){var e=document.elementFromPoint(%1,%2);"
                                           "return e?e.tagName:'';})()")
                                .arg(point.x())
                                .arg(point.y());
    const bool laidOut = waitFor([&] {
        // Shared, since an answer may come after this wait has given up.
        auto hit = std::make_shared<QVariant>();
        view->page()->runJavaScript(hitTest, [hit](const QVariant& value) { *hit = value; });
        return waitFor([&] { return hit->isValid(); }, 1000) && hit->toString() == tagName;
    });
    if (!laidOut) {
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, point);
        if (waitFor(happened, 2000)) {
            return true;
        }
    }
    return false;
}

} // namespace suite::testing
