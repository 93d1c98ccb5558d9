#pragma once

#include <QDBusMessage>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace client {

// Paints the number of unread messages as a red disc into a copy of the application icon
// and shows it as the application's (and the given window's) icon; a count of 0 shows the
// original icon again. Where the desktop offers it, the count is also published as the
// launcher entry's count.
class IconBadger {
public:
    // Receives every count shown (never negative), for the launcher entry.
    using CountPublisher = std::function<void(int count)>;

    // Keeps the icon as it is now; with a null icon, the application's current icon.
    explicit IconBadger(QImage originalIcon = {}, CountPublisher publisher = {});

    // The launcher entry of the desktop file (e.g. "vantle.desktop") over the session bus;
    // does nothing without a session bus.
    static CountPublisher launcherEntryPublisher(const QString& desktopFileName);
    // The launcher entry's "Update" signal: the application's URI and "count"/"count-visible".
    static QDBusMessage launcherEntryUpdate(const QString& desktopFileName, int count);

    // Also sets the badged icon on this window (the message window).
    void setWindow(QWidget* window) { mWindow = window; }

    // Clamps a negative count to 0, keeps it and draws the badge.
    void setCount(int count);
    int count() const { return mCount; }
    void drawBadge(int count);

    // The icon as last drawn (the original while the count is 0).
    const QImage& currentIcon() const { return mShowingBadge ? mIconImageBuffer : mOriginalIcon; }
    const QImage& originalIcon() const { return mOriginalIcon; }
    const QFont& font() const { return mFont; }

    // The application icon bundled as Contents/Resources/vantle.png; null when it is missing.
    static QImage bundleIcon();
    // "Helvetica-Bold" at 26 points, or the closest font the system has.
    static QFont badgeFont();
    // The disc's diameter for a count's text: the larger of the text's width and height + 16.
    static double discDiameter(const QString& text, const QFont& font);

private:
    void showIcon(const QImage& image);

    QImage mOriginalIcon;
    QImage mIconImageBuffer;
    QFont mFont;
    int mCount = 0;
    bool mShowingBadge = false;
    CountPublisher mPublisher;
    QPointer<QWidget> mWindow;
};

} // namespace client
