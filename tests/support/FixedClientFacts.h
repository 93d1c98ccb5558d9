#pragma once

#include "core/channelservice/ClientFacts.h"
#include "core/filter/HeaderMgr.h"
#include "core/filter/HeaderMgrProvider.h"
#include "platform/SystemLayout.h"
#include "platform/SystemVersion.h"

#include <optional>
#include <string>
#include <utility>

namespace channelservice::testing {

// The facts a client reports about itself, fixed: the country (absent when told so),
// system version 10.6 and client version 100.
class FixedFacts : public ClientFacts {
public:
    explicit FixedFacts(std::optional<std::string> countryCode = "US")
        : country(std::move(countryCode)) {}
    std::optional<std::string> countryCode() const override { return country; }
    std::optional<std::string> osVersion() const override { return "10.6"; }
    std::optional<std::string> numericVersion() const override { return "100"; }

    std::optional<std::string> country;
};

// Header fields for the filters of a machine without a system version file.
class FixedHeaders : public filter::HeaderMgrProvider {
public:
    FixedHeaders() : headers(platform::SystemVersion(platform::SystemLayout("/nonexistent"))) {}
    filter::HeaderMgr* getHeaderMgr() override { return &headers; }
    filter::HeaderMgr headers;
};

} // namespace channelservice::testing
