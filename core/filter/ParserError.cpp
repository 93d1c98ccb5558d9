#include "core/filter/ParserError.h"

#include <utility>

ParserError::ParserError(std::string message) : mMessage(std::move(message)) {}

ParserError::~ParserError() = default;
