#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace navigator {

// An error of the navigator: a domain, an integer code and optional user information. Only
// domain and code carry meaning for the navigator's own logic.
struct FwlError {
    std::string domain;
    int code = 0;
    std::optional<platform::Dictionary> userInfo;

    FwlError() = default;
    FwlError(std::string errorDomain, int errorCode,
             std::optional<platform::Dictionary> errorUserInfo = std::nullopt)
        : domain(std::move(errorDomain)), code(errorCode), userInfo(std::move(errorUserInfo)) {}

    bool operator==(const FwlError&) const = default;

    // Keys of the error's form as a value (for notification user information).
    static constexpr std::string_view kDomainKey = "domain";
    static constexpr std::string_view kCodeKey = "code";
    static constexpr std::string_view kUserInfoKey = "userInfo";

    // The error as a dictionary value: domain, code and, when present, user information.
    platform::Value toValue() const {
        platform::Dictionary form{{std::string(kDomainKey), domain}, {std::string(kCodeKey), code}};
        if (userInfo) {
            form.emplace(std::string(kUserInfoKey), *userInfo);
        }
        return form;
    }

    // Reads the form written by toValue; absent when the value is not such a dictionary.
    static std::optional<FwlError> fromValue(const platform::Value& value) {
        const platform::Value* errorDomain = value.find(kDomainKey);
        const platform::Value* errorCode = value.find(kCodeKey);
        if (!errorDomain || !errorDomain->isString() || !errorCode || !errorCode->isInteger()) {
            return std::nullopt;
        }
        const std::int64_t number = *errorCode->asInteger();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        FwlError error(*errorDomain->asString(), static_cast<int>(number));
        if (const platform::Value* info = value.find(kUserInfoKey); info && info->isDictionary()) {
            error.userInfo = *info->asDictionary();
        }
        return error;
    }
};

} // namespace navigator
