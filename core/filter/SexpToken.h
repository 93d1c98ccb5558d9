#pragma once

#include <string>

namespace filter {

enum class TokenType { END_OF_INPUT = 0, OPEN_PAREN = 1, CLOSE_PAREN = 2, ATOM = 3 };

// One token of a filter expression. Only ATOM carries text: the bare word or the quoted
// string with its escapes resolved and its quotes removed.
struct SexpToken {
    TokenType type = TokenType::END_OF_INPUT;
    std::string text;
};

} // namespace filter
