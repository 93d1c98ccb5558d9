/*
 * Quits the application on the first terminate call; the flag is set before quitting, so repeated
 * calls return at once.
 */
#include "client/app/VantleApp.h"

#include "platform/DebugLog.h"

VantleApp::VantleApp(int& argc, char** argv) : QApplication(argc, argv) {}

void VantleApp::terminate(const QString& sender) {
    if (mTerminationInProgress) {
        return;
    }
    mTerminationInProgress = true;
    DebugLog("In VantleApp terminate sender is %@", sender.toStdString());
    QApplication::quit();
}
