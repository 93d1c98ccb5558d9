/*
 * Moves the message text into the error, avoiding a second copy.
 */
#include "core/filter/ParserError.h"

#include <utility>

namespace filter {

ParserError::ParserError(std::string message) : mMessage(std::move(message)) {}

ParserError::~ParserError() = default;

} // namespace filter
