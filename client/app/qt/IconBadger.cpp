#include "client/app/qt/IconBadger.h"

#include "platform/Bundle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantMap>
#include <algorithm>

namespace client {

namespace {

// The icon's coordinates are points: text measured and drawn at 72 dots per inch, as on the
// desktop the badge's sizes come from.
constexpr int kDotsPerMeterAt72Dpi = 2835;

QImage atPointResolution(QImage image) {
    image.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    image.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    return image;
}

QImage measuringImage() {
    return atPointResolution(QImage(1, 1, QImage::Format_ARGB32_Premultiplied));
}

} // namespace

IconBadger::IconBadger(QImage originalIcon, CountPublisher publisher)
    : mFont(badgeFont()), mPublisher(std::move(publisher)) {
    if (originalIcon.isNull()) {
        const QIcon icon = QApplication::windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        const QSize size = sizes.isEmpty() ? QSize(128, 128) : sizes.last();
        originalIcon = icon.pixmap(size).toImage();
    }
    mOriginalIcon =
        atPointResolution(originalIcon.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    mIconImageBuffer = mOriginalIcon.copy();
}

QImage IconBadger::bundleIcon() {
    const auto path = platform::Bundle::main().pathForResource("vantle", "png");
    return path ? QImage(QString::fromStdString(path->string())) : QImage();
}

QFont IconBadger::badgeFont() {
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPointSizeF(26);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

double IconBadger::discDiameter(const QString& text, const QFont& font) {
    const QImage device = measuringImage();
    const QFontMetricsF metrics(font, &device);
    return std::max(metrics.horizontalAdvance(text), metrics.height()) + 16;
}

void IconBadger::setCount(int count) {
    mCount = std::max(count, 0);
    drawBadge(mCount);
}

void IconBadger::drawBadge(int count) {
    if (mPublisher) {
        mPublisher(count);
    }
    if (mOriginalIcon.isNull()) {
        // No application icon to paint into: only the launcher entry shows the count.
        return;
    }
    if (count == 0) {
        mShowingBadge = false;
        showIcon(mOriginalIcon);
        return;
    }
    const QString text = QString::asprintf("%i", count);
    const QFontMetricsF metrics(mFont, &mIconImageBuffer);
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    const double w = mOriginalIcon.width();
    const double d = std::max(tw, th) + 16;

    // The disc sits in the top-right corner; the text box is centred in it and raised by 2.
    // (Computed with y growing upwards and turned into the image's downward rows.)
    const double textX = (w - d) + d / 2 - tw / 2;
    const double textTopFromTop = d / 2 - th / 2 - 2;

    QPainter painter(&mIconImageBuffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, mOriginalIcon);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.8F, 0.0F, 0.0F, 1.0F));
    painter.drawEllipse(QRectF(w - d, 0, d, d));
    painter.setFont(mFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(textX, textTopFromTop, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();

    mShowingBadge = true;
    showIcon(mIconImageBuffer);
}

void IconBadger::showIcon(const QImage& image) {
    const QIcon icon(QPixmap::fromImage(image));
    QApplication::setWindowIcon(icon);
    if (mWindow) {
        mWindow->setWindowIcon(icon);
    }
}

QDBusMessage IconBadger::launcherEntryUpdate(const QString& desktopFileName, int count) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/vantle"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), static_cast<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << QStringLiteral("application://") + desktopFileName << properties;
    return signal;
}

IconBadger::CountPublisher IconBadger::launcherEntryPublisher(const QString& desktopFileName) {
    return [desktopFileName](int count) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            bus.send(launcherEntryUpdate(desktopFileName, count));
        }
    };
}

} // namespace client
