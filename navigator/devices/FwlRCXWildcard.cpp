#include "navigator/devices/FwlRCXWildcard.h"

#include "navigator/workflow/NSStringExtension.h"

#include <regex.h>

namespace navigator {

namespace FwlRCXWildcard {

namespace {

std::string replacedAll(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

// Back-references and intervals make the matcher's cost unbounded, and so do stacked or nested
// "+" (the matcher copies the repeated part for each one); a NUL byte would cut the expression
// short. Backslash escapes are followed so that "\{" and "\+" stay plain characters.
bool isSafeToCompile(std::string_view expression) {
    if (expression.size() > kMaxExpressionLength) {
        return false;
    }
    std::size_t repetitions = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '\0' || c == '{') {
            return false;
        }
        if (c == '+' && ++repetitions > kMaxOneOrMoreOperators) {
            return false;
        }
        if (c == '\\' && i + 1 < expression.size()) {
            const char next = expression[i + 1];
            if (next == '\0' || (next >= '1' && next <= '9')) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

} // namespace

std::string regularExpression(std::string_view pattern) {
    return replacedAll(replacedAll(replacedAll(pattern, '.', "\\."), '*', "[[:graph:]]*"), '?',
                       ".");
}

Match match(std::string_view pattern, std::string_view target) {
    const std::string expression = regularExpression(pattern);
    if (!isSafeToCompile(expression)) {
        return Match::NotCompilable;
    }
    regex_t compiled;
    if (::regcomp(&compiled, expression.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        return Match::NotCompilable;
    }
    // The target's whole length is searched, NUL bytes included.
    regmatch_t range[1];
    range[0].rm_so = 0;
    range[0].rm_eo = static_cast<regoff_t>(target.size());
    const char* subject = target.empty() ? "" : target.data();
    const int result = ::regexec(&compiled, subject, 1, range, REG_STARTEND);
    ::regfree(&compiled);
    return result == 0 ? Match::Matches : Match::NoMatch;
}

bool matches(std::string_view pattern, std::string_view target) {
    return match(pattern, target) != Match::NoMatch;
}

std::string widened(std::string_view pattern) {
    std::string out;
    if (pattern.empty() || pattern.front() != '*') {
        out += '*';
    }
    out += pattern;
    if (pattern.empty() || pattern.back() != '*') {
        out += '*';
    }
    return out;
}

std::vector<std::string> listItems(std::string_view list) {
    const std::vector<std::string_view> parts =
        NSStringExtension::componentsSeparatedByCharacter(list, ',');
    return std::vector<std::string>(parts.begin(), parts.end());
}

} // namespace FwlRCXWildcard

} // namespace navigator
