#include "core/store/PredicateParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace store {

namespace {

using platform::Value;
using Operator = Predicate::Operator;
using Expression = Predicate::Expression;

constexpr std::array<std::string_view, 25> keywords = {
    "AND",      "OR",         "NOT",           "ANY",
    "SOME",     "ALL",        "NONE",          "IN",
    "CONTAINS", "BEGINSWITH", "ENDSWITH",      "LIKE",
    "MATCHES",  "BETWEEN",    "TRUEPREDICATE", "FALSEPREDICATE",
    "TRUE",     "FALSE",      "YES",           "NO",
    "NIL",      "NULL",       "CAST",          "SUBQUERY",
    "SELF",
};

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCased(std::string_view word) {
    std::string out(word);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class TokenType {
    End,
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    LeftBracket,
    RightBracket,
    Comma,
    Dot,
    Identifier, // text: the key
    Keyword,    // text: upper-cased word
    Variable,   // text: the name without '$'
    Constant,   // value: a string or number literal
    Comparison, // op
    And,
    Or,
    Not,
};

struct Token {
    TokenType type = TokenType::End;
    std::string text{};
    Value value{};
    Operator op = Operator::Equal;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    std::optional<std::vector<Token>> tokens() {
        std::vector<Token> out;
        while (true) {
            skipSpace();
            if (i_ >= text_.size()) {
                out.push_back(Token{});
                return out;
            }
            auto token = next();
            if (!token) {
                return std::nullopt;
            }
            out.push_back(std::move(*token));
        }
    }

private:
    void skipSpace() {
        while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' ||
                                     text_[i_] == '\r' || text_[i_] == '\f' || text_[i_] == '\v')) {
            ++i_;
        }
    }

    bool peekIs(std::size_t offset, char c) const {
        return i_ + offset < text_.size() && text_[i_ + offset] == c;
    }

    static Token simple(TokenType type) { return Token{.type = type}; }
    static Token comparison(Operator op) { return Token{.type = TokenType::Comparison, .op = op}; }

    std::optional<Token> next() {
        const char c = text_[i_];
        switch (c) {
        case '(':
            ++i_;
            return simple(TokenType::LeftParen);
        case ')':
            ++i_;
            return simple(TokenType::RightParen);
        case '{':
            ++i_;
            return simple(TokenType::LeftBrace);
        case '}':
            ++i_;
            return simple(TokenType::RightBrace);
        case '[':
            ++i_;
            return simple(TokenType::LeftBracket);
        case ']':
            ++i_;
            return simple(TokenType::RightBracket);
        case ',':
            ++i_;
            return simple(TokenType::Comma);
        case '.':
            ++i_;
            return simple(TokenType::Dot);
        case '"':
        case '\'':
            return stringLiteral();
        case '$':
            ++i_;
            if (i_ >= text_.size() || !isIdentifierStart(text_[i_])) {
                return std::nullopt;
            }
            return Token{.type = TokenType::Variable, .text = std::string(word())};
        case '#':
            ++i_;
            if (i_ >= text_.size() || !isIdentifierStart(text_[i_])) {
                return std::nullopt;
            }
            return Token{.type = TokenType::Identifier, .text = std::string(word())};
        default:
            break;
        }
        if (isDigit(c) || (c == '-' && i_ + 1 < text_.size() && isDigit(text_[i_ + 1]))) {
            return number();
        }
        if (isIdentifierStart(c)) {
            return wordToken(word());
        }
        return symbol();
    }

    std::string_view word() {
        const std::size_t start = i_;
        while (i_ < text_.size() && isIdentifierChar(text_[i_])) {
            ++i_;
        }
        return text_.substr(start, i_ - start);
    }

    static Token wordToken(std::string_view w) {
        if (!isPredicateKeyword(w)) {
            return Token{.type = TokenType::Identifier, .text = std::string(w)};
        }
        const std::string k = upperCased(w);
        if (k == "AND") {
            return simple(TokenType::And);
        }
        if (k == "OR") {
            return simple(TokenType::Or);
        }
        if (k == "NOT") {
            return simple(TokenType::Not);
        }
        if (k == "CONTAINS") {
            return comparison(Operator::Contains);
        }
        if (k == "BEGINSWITH") {
            return comparison(Operator::BeginsWith);
        }
        if (k == "ENDSWITH") {
            return comparison(Operator::EndsWith);
        }
        if (k == "LIKE") {
            return comparison(Operator::Like);
        }
        if (k == "IN") {
            return comparison(Operator::In);
        }
        return Token{.type = TokenType::Keyword, .text = k};
    }

    std::optional<Token> symbol() {
        const char c = text_[i_];
        const auto take = [this](std::size_t n, Token t) {
            i_ += n;
            return std::optional<Token>(std::move(t));
        };
        switch (c) {
        case '=':
            if (peekIs(1, '=')) {
                return take(2, comparison(Operator::Equal));
            }
            if (peekIs(1, '<')) {
                return take(2, comparison(Operator::LessOrEqual));
            }
            if (peekIs(1, '>')) {
                return take(2, comparison(Operator::GreaterOrEqual));
            }
            return take(1, comparison(Operator::Equal));
        case '!':
            if (peekIs(1, '=')) {
                return take(2, comparison(Operator::NotEqual));
            }
            return take(1, simple(TokenType::Not));
        case '<':
            if (peekIs(1, '>')) {
                return take(2, comparison(Operator::NotEqual));
            }
            if (peekIs(1, '=')) {
                return take(2, comparison(Operator::LessOrEqual));
            }
            return take(1, comparison(Operator::Less));
        case '>':
            if (peekIs(1, '=')) {
                return take(2, comparison(Operator::GreaterOrEqual));
            }
            return take(1, comparison(Operator::Greater));
        case '&':
            if (peekIs(1, '&')) {
                return take(2, simple(TokenType::And));
            }
            return std::nullopt;
        case '|':
            if (peekIs(1, '|')) {
                return take(2, simple(TokenType::Or));
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    std::optional<Token> stringLiteral() {
        std::optional<QuotedConstant> quoted = readQuotedConstant(text_, i_);
        if (!quoted) {
            return std::nullopt;
        }
        i_ = quoted->end;
        return Token{.type = TokenType::Constant, .value = Value(std::move(quoted->value))};
    }

    std::optional<Token> number() {
        const std::size_t start = i_;
        if (text_[i_] == '-') {
            ++i_;
        }
        while (i_ < text_.size() && isDigit(text_[i_])) {
            ++i_;
        }
        bool real = false;
        if (i_ + 1 < text_.size() && text_[i_] == '.' && isDigit(text_[i_ + 1])) {
            real = true;
            ++i_;
            while (i_ < text_.size() && isDigit(text_[i_])) {
                ++i_;
            }
        }
        bool negativeExponent = false;
        if (i_ < text_.size() && (text_[i_] == 'e' || text_[i_] == 'E')) {
            std::size_t j = i_ + 1;
            if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) {
                negativeExponent = text_[j] == '-';
                ++j;
            }
            if (j >= text_.size() || !isDigit(text_[j])) {
                return std::nullopt;
            }
            real = true;
            i_ = j;
            while (i_ < text_.size() && isDigit(text_[i_])) {
                ++i_;
            }
        }
        if (i_ < text_.size() && isIdentifierChar(text_[i_])) {
            return std::nullopt; // "12abc"
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + i_;
        if (!real) {
            std::int64_t integer = 0;
            const auto [end, ec] = std::from_chars(first, last, integer);
            if (ec == std::errc() && end == last) {
                return Token{.type = TokenType::Constant, .value = Value(integer)};
            }
            // Too large for 64 bits: read it as a real.
        }
        double d = 0.0;
        const auto [end, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            const bool negative = text_[start] == '-';
            d = negativeExponent ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        } else if (ec != std::errc() || end != last) {
            return std::nullopt;
        }
        return Token{.type = TokenType::Constant, .value = Value(d)};
    }

    std::string_view text_;
    std::size_t i_ = 0;
};

std::optional<platform::Data> hexData(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    platform::Data out;
    out.reserve(hex.size() / 2);
    for (std::size_t k = 0; k < hex.size(); k += 2) {
        std::uint8_t byte = 0;
        const auto [end, ec] = std::from_chars(hex.data() + k, hex.data() + k + 2, byte, 16);
        if (ec != std::errc() || end != hex.data() + k + 2) {
            return std::nullopt;
        }
        out.push_back(byte);
    }
    return out;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::optional<Predicate> parse() {
        auto p = parseOr();
        if (!p || peek().type != TokenType::End) {
            return std::nullopt;
        }
        return p;
    }

private:
    // Counts nesting (parentheses, NOT, aggregates) so that hostile input cannot exhaust the
    // stack.
    class DepthGuard {
    public:
        explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
        ~DepthGuard() { --depth_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        bool tooDeep() const { return depth_ > Predicate::maxNestingDepth; }

    private:
        int& depth_;
    };

    const Token& peek() const { return tokens_[pos_]; }
    const Token& take() {
        const Token& t = tokens_[pos_];
        if (t.type != TokenType::End) {
            ++pos_;
        }
        return t;
    }
    bool accept(TokenType type) {
        if (peek().type != type) {
            return false;
        }
        take();
        return true;
    }
    bool acceptKeyword(std::string_view k) {
        if (peek().type != TokenType::Keyword || peek().text != k) {
            return false;
        }
        take();
        return true;
    }

    template <TokenType Joiner>
    std::optional<Predicate> parseChain(std::optional<Predicate> (Parser::*operand)()) {
        auto first = (this->*operand)();
        if (!first) {
            return std::nullopt;
        }
        std::vector<Predicate> operands{std::move(*first)};
        while (accept(Joiner)) {
            auto p = (this->*operand)();
            if (!p) {
                return std::nullopt;
            }
            operands.push_back(std::move(*p));
        }
        if (operands.size() == 1) {
            return std::move(operands.front());
        }
        return Joiner == TokenType::And ? Predicate::andPredicate(std::move(operands))
                                        : Predicate::orPredicate(std::move(operands));
    }

    std::optional<Predicate> parseOr() { return parseChain<TokenType::Or>(&Parser::parseAnd); }
    std::optional<Predicate> parseAnd() { return parseChain<TokenType::And>(&Parser::parseNot); }

    std::optional<Predicate> parseNot() {
        if (!accept(TokenType::Not)) {
            return parsePrimary();
        }
        const DepthGuard guard(depth_);
        if (guard.tooDeep()) {
            return std::nullopt;
        }
        auto operand = parseNot();
        if (!operand) {
            return std::nullopt;
        }
        return Predicate::notPredicate(std::move(*operand));
    }

    std::optional<Predicate> parsePrimary() {
        if (accept(TokenType::LeftParen)) {
            const DepthGuard guard(depth_);
            if (guard.tooDeep()) {
                return std::nullopt;
            }
            auto inner = parseOr();
            if (!inner || !accept(TokenType::RightParen)) {
                return std::nullopt;
            }
            return inner;
        }
        if (acceptKeyword("TRUEPREDICATE")) {
            return Predicate::truePredicate();
        }
        if (acceptKeyword("FALSEPREDICATE")) {
            return Predicate::falsePredicate();
        }
        return parseComparison();
    }

    std::optional<Predicate> parseComparison() {
        const bool any = acceptKeyword("ANY") || acceptKeyword("SOME");
        auto left = parseExpression();
        if (!left || (any && left->kind() != Expression::Kind::KeyPath)) {
            return std::nullopt;
        }
        if (peek().type != TokenType::Comparison) {
            return std::nullopt;
        }
        const Operator op = take().op;
        Predicate::Options options;
        if (accept(TokenType::LeftBracket)) {
            if (peek().type != TokenType::Identifier || peek().text.empty()) {
                return std::nullopt;
            }
            for (const char c : take().text) {
                if (c == 'c' || c == 'C') {
                    options.caseInsensitive = true;
                } else if (c == 'd' || c == 'D') {
                    options.diacriticInsensitive = true;
                } else {
                    return std::nullopt;
                }
            }
            if (!accept(TokenType::RightBracket)) {
                return std::nullopt;
            }
        }
        auto right = parseExpression();
        if (!right) {
            return std::nullopt;
        }
        if (any) {
            return Predicate::any(left->name(), op, std::move(*right), options);
        }
        return Predicate::comparison(std::move(*left), op, std::move(*right), options);
    }

    std::optional<Expression> parseExpression() {
        const Token& t = peek();
        if (t.type == TokenType::Variable) {
            return Expression::variable(take().text);
        }
        if (t.type == TokenType::Identifier) {
            std::string path = take().text;
            while (accept(TokenType::Dot)) {
                if (peek().type != TokenType::Identifier) {
                    return std::nullopt;
                }
                path += '.';
                path += take().text;
            }
            return Expression::keyPath(std::move(path));
        }
        auto value = parseConstant();
        if (!value) {
            return std::nullopt;
        }
        return Expression::constant(std::move(*value));
    }

    std::optional<Value> parseConstant() {
        if (peek().type == TokenType::Constant) {
            return take().value;
        }
        if (acceptKeyword("TRUE") || acceptKeyword("YES")) {
            return Value(true);
        }
        if (acceptKeyword("FALSE") || acceptKeyword("NO")) {
            return Value(false);
        }
        if (acceptKeyword("NIL") || acceptKeyword("NULL")) {
            return Value();
        }
        if (accept(TokenType::LeftBrace)) {
            return parseAggregate();
        }
        if (acceptKeyword("CAST")) {
            return parseCast();
        }
        return std::nullopt;
    }

    // After '{': constants separated by commas, then '}'.
    std::optional<Value> parseAggregate() {
        const DepthGuard guard(depth_);
        if (guard.tooDeep()) {
            return std::nullopt;
        }
        platform::Array elements;
        if (accept(TokenType::RightBrace)) {
            return Value(std::move(elements));
        }
        do {
            auto element = parseConstant();
            if (!element) {
                return std::nullopt;
            }
            elements.push_back(std::move(*element));
        } while (accept(TokenType::Comma));
        if (!accept(TokenType::RightBrace)) {
            return std::nullopt;
        }
        return Value(std::move(elements));
    }

    // After CAST: (seconds since 1970, "Date"), ("text", "Number") or ("hex", "Data").
    std::optional<Value> parseCast() {
        if (!accept(TokenType::LeftParen) || peek().type != TokenType::Constant) {
            return std::nullopt;
        }
        const Value argument = take().value;
        if (!accept(TokenType::Comma) || peek().type != TokenType::Constant) {
            return std::nullopt;
        }
        const Value type = take().value;
        if (!accept(TokenType::RightParen) || !type.isString()) {
            return std::nullopt;
        }
        const std::string& name = *type.asString();
        if (name == "Date" && argument.isNumber()) {
            return Value(platform::Date::fromSecondsSince1970(argument.doubleValue()));
        }
        if (name == "Number" && argument.isString()) {
            return Value(platform::leadingDouble(*argument.asString()));
        }
        if (name == "Data" && argument.isString()) {
            auto data = hexData(*argument.asString());
            if (!data) {
                return std::nullopt;
            }
            return Value(std::move(*data));
        }
        return std::nullopt;
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

bool isPredicateKeyword(std::string_view word) {
    const std::string k = upperCased(word);
    return std::find(keywords.begin(), keywords.end(), k) != keywords.end();
}

std::optional<Predicate> parsePredicateFormat(std::string_view format) {
    auto tokens = Lexer(format).tokens();
    if (!tokens) {
        return std::nullopt;
    }
    return Parser(std::move(*tokens)).parse();
}

std::optional<QuotedConstant> readQuotedConstant(std::string_view format, std::size_t open) {
    const char quote = format[open];
    std::string out;
    for (std::size_t i = open + 1; i < format.size(); ++i) {
        const char c = format[i];
        if (c == quote) {
            return QuotedConstant{std::move(out), i + 1};
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == format.size()) {
            return std::nullopt;
        }
        switch (format[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += format[i];
        }
    }
    return std::nullopt;
}

} // namespace store
