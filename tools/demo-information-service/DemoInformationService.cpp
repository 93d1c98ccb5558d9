// The demo information service: the three functions the navigator loads from the maker's
// information service, answered from this machine. Country and language come from the user's
// locale (DEMO_INFO_COUNTRY and DEMO_INFO_LANGUAGE override them); the American time-zone
// check from the local time zone (DEMO_INFO_AMERICAN = 0 or 1 overrides it).

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The locale that names the user's language and region: LC_ALL, then LC_MESSAGES, then LANG.
std::string localeName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// "en_US.UTF-8@euro": language "en", region "US".
void splitLocale(const std::string& name, std::string& language, std::string& region) {
    const std::string base = name.substr(0, name.find_first_of(".@"));
    const auto underscore = base.find('_');
    language = base.substr(0, underscore);
    region = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
    if (language == "C" || language == "POSIX") {
        language.clear();
    }
}

// A new text the caller frees, or null for an empty answer.
char* newText(const std::string& text) {
    return text.empty() ? nullptr : strdup(text.c_str());
}

// The local time zone's name: TZ, else the target of /etc/localtime, else /etc/timezone.
std::string timeZoneName() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        return tz[0] == ':' ? tz + 1 : tz;
    }
    char target[4096];
    const ssize_t length = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<std::size_t>(length));
        const auto zoneinfo = path.find("zoneinfo/");
        if (zoneinfo != std::string::npos) {
            return path.substr(zoneinfo + 9);
        }
    }
    std::ifstream file("/etc/timezone");
    std::string name;
    std::getline(file, name);
    return name;
}

} // namespace

extern "C" {

char* KavroInformationService_getCountry() {
    if (const char* forced = std::getenv("DEMO_INFO_COUNTRY"); forced != nullptr) {
        return newText(forced);
    }
    std::string language;
    std::string region;
    splitLocale(localeName(), language, region);
    return newText(region);
}

char* KavroInformationService_getLanguage() {
    if (const char* forced = std::getenv("DEMO_INFO_LANGUAGE"); forced != nullptr) {
        return newText(forced);
    }
    std::string language;
    std::string region;
    splitLocale(localeName(), language, region);
    return newText(language);
}

int KavroInformationService_checkAmerican() {
    if (const char* forced = std::getenv("DEMO_INFO_AMERICAN"); forced != nullptr) {
        return std::atoi(forced) == 1 ? 1 : 0;
    }
    const std::string zone = timeZoneName();
    return zone.rfind("America/", 0) == 0 || zone.rfind("US/", 0) == 0 ? 1 : 0;
}
}
