#pragma once

#include <string>

namespace textutil {

// Operations on mutable UTF-8 text.
namespace HvMutableStringUtils {

// Removes the first word, or the first phrase in double quotes, from the receiver and
// answers it (without quotes). Surrounding white space and line ends are dropped; an
// unclosed quote runs to the end. An empty or blank receiver gives empty text and ends empty.
std::string getString(std::string& receiver);

} // namespace HvMutableStringUtils

} // namespace textutil
