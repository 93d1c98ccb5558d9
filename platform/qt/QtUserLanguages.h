#pragma once

#include <QStringList>

namespace platform {

// Hands the user's languages (most preferred first, as the desktop's locale settings give
// them) to the localised-text lookup of the application folders. Programs call it once their
// QApplication exists; English stays the last resort.
void installUserLanguages(const QStringList& languages);
// The system locale's user-interface languages (QLocale::uiLanguages).
void installUserLanguages();

} // namespace platform
