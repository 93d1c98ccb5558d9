#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a shutdown, Ctrl-C, a closed
// terminal) into a signal of the Qt event loop, so the program can close normally instead of
// dying: the handler only writes the signal's number into a pipe, which a socket notifier
// reads on the main thread. One may exist at a time; the default actions come back when it
// goes.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are installed.
    bool isActive() const { return notifier_ != nullptr; }

signals:
    // On the main thread, once per signal received; the name is "SIGTERM", "SIGINT" or
    // "SIGHUP".
    void terminationRequested(const QString& signalName);

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
