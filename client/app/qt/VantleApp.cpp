#include "client/app/qt/VantleApp.h"

#include "platform/DebugLog.h"

namespace client {

VantleApp::VantleApp(int& argc, char** argv) : QApplication(argc, argv) {}

void VantleApp::terminate(const QString& sender) {
    if (mTerminationInProgress) {
        return;
    }
    mTerminationInProgress = true;
    DebugLog("In VantleApp terminate sender is %@", sender.toStdString());
    // Queued: a request made before the event loop runs (the "-s" rule during start-up)
    // still ends it as soon as it starts.
    QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace client
