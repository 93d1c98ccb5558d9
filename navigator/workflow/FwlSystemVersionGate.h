#pragma once

#include "platform/SystemLayout.h"

#include <cstdint>
#include <string_view>

namespace navigator {

// The navigator's start-up check of the system version: it runs on 10.5 and later, and on
// 10.4 from its eleventh maintenance release on.
namespace FwlSystemVersionGate {

// The four facts the decision reads; each is 0 when the system cannot tell.
struct SystemVersionParts {
    std::uint32_t binaryCoded = 0; // 0x1050 for 10.5.0
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t bugFix = 0;
};

// True when the binary-coded version is above 0x104F, or major > 9, minor > 3 and
// bug-fix > 10 (a 10.4 release from 10.4.11 on, which the binary-coded form cannot tell).
bool isSupported(const SystemVersionParts& parts);

// The parts of a version text such as "10.4.11": its binary-coded form and its numeric parts
// (a part that is missing or not a number is 0).
SystemVersionParts partsOfVersion(std::string_view version);

// The parts of the system version (the version file under the layout's root,
// SUITE_SYSTEM_VERSION, else the build's compatibility version).
SystemVersionParts systemVersionParts(const platform::SystemLayout& layout);

} // namespace FwlSystemVersionGate

} // namespace navigator
