/*
 * Converts the given languages, or the system locale's when none are given, to standard strings in
 * the same order and sets them as Bundle's preferred languages.
 */
#include "platform/qt/QtUserLanguages.h"

#include "platform/Bundle.h"

#include <QLocale>
#include <string>
#include <vector>

namespace platform {

void installUserLanguages(const QStringList& languages) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(languages.size()));
    for (const QString& language : languages) {
        list.push_back(language.toStdString());
    }
    Bundle::setPreferredLanguages(std::move(list));
}

void installUserLanguages() {
    installUserLanguages(QLocale::system().uiLanguages());
}

} // namespace platform
