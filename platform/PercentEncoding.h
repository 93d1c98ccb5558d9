#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text with every byte except ASCII letters, digits and the characters of `keep` written
// as "%" and two upper-case hexadecimal digits (UTF-8 text is escaped byte by byte).
std::string percentEncoded(std::string_view text, std::string_view keep);
// The text with every "%" and two hexadecimal digits turned back into that byte; a "%" not
// followed by two hexadecimal digits stays as it is.
std::string percentDecoded(std::string_view text);

} // namespace platform
