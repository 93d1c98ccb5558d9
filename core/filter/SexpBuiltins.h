#pragma once

#include <string>
#include <vector>

namespace filter {

// The built-in functions of the filter language. Each answers "1" or "0" (or, for header,
// the header's value) and raises ParserError on a wrong argument count.

// "1" when every argument is true; at least one argument.
std::string sexp_and(const std::vector<std::string>& args, void* context);
// "1" when some argument is true; at least one argument.
std::string sexp_or(const std::vector<std::string>& args, void* context);
// The negation of its one argument.
std::string sexp_not(const std::vector<std::string>& args, void* context);
// "1" when its two arguments are equal ignoring ASCII letter case.
std::string sexp_eq(const std::vector<std::string>& args, void* context);
// "1" when the regular expression (first argument) matches anywhere in the subject (second).
std::string sexp_match(const std::vector<std::string>& args, void* context);
// The value of the header named by its one argument (lower-cased), asked of the
// application delegate's HeaderMgr; empty text when there is none.
std::string sexp_header(const std::vector<std::string>& args, void* context);

} // namespace filter
