#pragma once

#include "platform/Bundle.h"
#include "platform/SystemVersion.h"

#include <optional>
#include <string>

namespace channelservice {

// Facts about this client and machine that every channel-service call carries.
class ClientFacts {
public:
    virtual ~ClientFacts() = default;
    // The region of the user's locale ("US"), absent when the locale names none.
    virtual std::optional<std::string> countryCode() const = 0;
    // "major.minor" of the system version, absent when the version is unknown.
    virtual std::optional<std::string> osVersion() const = 0;
    // The client's "NumericVersion" as text, absent when its information has none.
    virtual std::optional<std::string> numericVersion() const = 0;
};

// The facts of the running system: the locale from the environment, the system version
// query, the client's application folder.
class SystemClientFacts : public ClientFacts {
public:
    SystemClientFacts(platform::SystemVersion systemVersion, const platform::Bundle& clientBundle)
        : systemVersion_(std::move(systemVersion)), bundle_(&clientBundle) {}

    std::optional<std::string> countryCode() const override;
    std::optional<std::string> osVersion() const override;
    std::optional<std::string> numericVersion() const override;

    // The region of a POSIX locale name ("en_US.UTF-8" gives "US"; "C" gives none).
    static std::optional<std::string> regionOfLocaleName(std::string_view name);
    // "%d.%d" of a version text ("10.6.8" gives "10.6"); absent without a leading number.
    static std::optional<std::string> majorMinor(std::string_view version);

private:
    platform::SystemVersion systemVersion_;
    const platform::Bundle* bundle_;
};

} // namespace channelservice
