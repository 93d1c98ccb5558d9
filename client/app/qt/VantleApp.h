#pragma once

#include <QApplication>

namespace client {

// The client's application object. The first termination request sets a flag and ends the
// event loop (also when it comes before the loop has started); further requests while it is
// in progress do nothing.
class VantleApp : public QApplication {
    Q_OBJECT

public:
    VantleApp(int& argc, char** argv);

    bool terminationInProgress() const { return mTerminationInProgress; }
    // `sender` names the requester in the log line.
    void terminate(const QString& sender);

private:
    bool mTerminationInProgress = false;
};

} // namespace client
