#include "core/store/Predicate.h"

#include "core/store/PredicateParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace store {

struct Predicate::Node {
    Kind kind = Kind::True;
    // Comparison
    bool any = false;
    Operator op = Operator::Equal;
    Options options{};
    std::optional<Expression> left{};
    std::optional<Expression> right{};
    // And, Or, Not
    std::vector<Predicate> operands{};
};

namespace {

using platform::Value;

// ---- UTF-8 text folding -------------------------------------------------------------------

// Decodes one code point at `i` and advances past it; an invalid or truncated sequence
// consumes one byte and gives nullopt.
std::optional<char32_t> decodeNext(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return std::nullopt;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Simple lower-case mapping for Latin (ASCII, Latin-1, Latin Extended-A), Greek and Cyrillic.
char32_t lowerCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') {
        return c + 0x20;
    }
    if (c < 0xC0) {
        return c;
    }
    if (c <= 0xDE) {
        return c == 0xD7 ? c : c + 0x20;
    }
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) {
            return 'i';
        }
        if (c == 0x178) {
            return 0xFF;
        }
        const bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) {
            return c + 1;
        }
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) {
        return c + 0x20;
    }
    if (c == 0x3C2) { // final sigma
        return 0x3C3;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    return c;
}

bool isCombiningMark(char32_t c) {
    return c >= 0x300 && c <= 0x36F;
}

// Base letter of a Latin-1 letter with a diacritic; other characters unchanged.
char32_t stripDiacritic(char32_t c) {
    if (c < 0xC0 || c > 0xFF) {
        return c;
    }
    // Indexed by c - 0xC0; '\0' keeps the character (Æ, Ð, ×, Þ, ß, æ, ð, ÷, þ).
    static constexpr char base[] = "AAAAAA\0CEEEEIIII\0NOOOOO\0OUUUUY\0\0"
                                   "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0y";
    const char b = base[c - 0xC0];
    return b == '\0' ? c : static_cast<char32_t>(b);
}

std::string fold(std::string_view s, const Predicate::Options& options) {
    if (!options.caseInsensitive && !options.diacriticInsensitive) {
        return std::string(s);
    }
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const auto cp = decodeNext(s, i);
        if (!cp) {
            out += s[start];
            continue;
        }
        char32_t c = *cp;
        if (options.diacriticInsensitive) {
            if (isCombiningMark(c)) {
                continue;
            }
            c = stripDiacritic(c);
        }
        if (options.caseInsensitive) {
            c = lowerCase(c);
        }
        appendUtf8(out, c);
    }
    return out;
}

// Code points of a text; invalid bytes become distinct values outside the Unicode range.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const auto cp = decodeNext(s, i);
        out += cp ? *cp : 0x110000 + static_cast<unsigned char>(s[start]);
    }
    return out;
}

// LIKE: '*' matches any run of characters, '?' one character, '\' makes the next literal.
bool like(std::string_view subject, std::string_view pattern) {
    enum class Token { Literal, One, Star };
    struct Item {
        Token token;
        char32_t c;
    };
    std::vector<Item> items;
    const std::u32string p = codePoints(pattern);
    for (std::size_t k = 0; k < p.size(); ++k) {
        if (p[k] == U'*') {
            items.push_back({Token::Star, 0});
        } else if (p[k] == U'?') {
            items.push_back({Token::One, 0});
        } else if (p[k] == U'\\' && k + 1 < p.size()) {
            items.push_back({Token::Literal, p[++k]});
        } else {
            items.push_back({Token::Literal, p[k]});
        }
    }
    const std::u32string s = codePoints(subject);
    // Greedy matching that backtracks only to the last star: O(|s| * |p|) at worst.
    std::size_t si = 0;
    std::size_t pi = 0;
    std::optional<std::size_t> starItem;
    std::size_t starSubject = 0;
    while (si < s.size()) {
        if (pi < items.size() && items[pi].token == Token::Star) {
            starItem = pi++;
            starSubject = si;
        } else if (pi < items.size() && (items[pi].token == Token::One || items[pi].c == s[si])) {
            ++pi;
            ++si;
        } else if (starItem) {
            pi = *starItem + 1;
            si = ++starSubject;
        } else {
            return false;
        }
    }
    while (pi < items.size() && items[pi].token == Token::Star) {
        ++pi;
    }
    return pi == items.size();
}

// ---- value comparison ---------------------------------------------------------------------

bool isIntegral(const Value& v) {
    return v.isBoolean() || v.isInteger();
}

// Numeric comparison when one side is a number and the other a number or a text (read by
// its leading number); nullopt otherwise or when a side is not a number (NaN).
std::optional<int> compareNumbers(const Value& l, const Value& r) {
    if (!(l.isNumber() || r.isNumber()) || !(l.isNumber() || l.isString()) ||
        !(r.isNumber() || r.isString())) {
        return std::nullopt;
    }
    if (isIntegral(l) && isIntegral(r)) {
        const auto a = l.integerValue();
        const auto b = r.integerValue();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const double a = l.doubleValue();
    const double b = r.doubleValue();
    if (std::isnan(a) || std::isnan(b)) {
        return std::nullopt;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Ordering of two values: numbers numerically, texts by folded UTF-8 (code point order),
// dates by time; nullopt when the values are not comparable (nil, mixed types).
std::optional<int> order(const Value& l, const Value& r, const Predicate::Options& options) {
    if (l.isNull() || r.isNull()) {
        return std::nullopt;
    }
    if (l.isNumber() || r.isNumber()) {
        return compareNumbers(l, r);
    }
    if (l.isString() && r.isString()) {
        const int c = fold(*l.asString(), options).compare(fold(*r.asString(), options));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (l.isDate() && r.isDate()) {
        const double a = l.asDate()->secondsSince1970;
        const double b = r.asDate()->secondsSince1970;
        if (std::isnan(a) || std::isnan(b)) {
            return std::nullopt;
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return std::nullopt;
}

bool equal(const Value& l, const Value& r, const Predicate::Options& options) {
    if (l.isNull() || r.isNull()) {
        return l.isNull() && r.isNull();
    }
    if (l.isNumber() || r.isNumber() || (l.isString() && r.isString()) ||
        (l.isDate() && r.isDate())) {
        const auto c = order(l, r, options);
        return c && *c == 0;
    }
    return l == r;
}

bool textOperation(const Value& l, Predicate::Operator op, const Value& r,
                   const Predicate::Options& options) {
    if (!l.isString() || !r.isString()) {
        return false;
    }
    const std::string a = fold(*l.asString(), options);
    const std::string b = fold(*r.asString(), options);
    switch (op) {
    case Predicate::Operator::Contains:
        return a.find(b) != std::string::npos;
    case Predicate::Operator::BeginsWith:
        return a.starts_with(b);
    case Predicate::Operator::EndsWith:
        return a.ends_with(b);
    case Predicate::Operator::Like:
        return like(a, b);
    default:
        return false;
    }
}

bool compareValues(const Value& l, Predicate::Operator op, const Value& r,
                   const Predicate::Options& options) {
    using Op = Predicate::Operator;
    switch (op) {
    case Op::Equal:
        return equal(l, r, options);
    case Op::NotEqual:
        return !equal(l, r, options);
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual: {
        const auto c = order(l, r, options);
        if (!c) {
            return false;
        }
        return op == Op::Less          ? *c < 0
               : op == Op::LessOrEqual ? *c <= 0
               : op == Op::Greater     ? *c > 0
                                       : *c >= 0;
    }
    case Op::Contains:
        if (const auto* elements = l.asArray()) {
            for (const auto& e : *elements) {
                if (equal(e, r, options)) {
                    return true;
                }
            }
            return false;
        }
        return textOperation(l, op, r, options);
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Like:
        return textOperation(l, op, r, options);
    case Op::In:
        if (const auto* elements = r.asArray()) {
            for (const auto& e : *elements) {
                if (equal(l, e, options)) {
                    return true;
                }
            }
            return false;
        }
        return textOperation(r, Op::Contains, l, options);
    }
    return false;
}

// ---- key paths ----------------------------------------------------------------------------

std::vector<std::string> splitKeyPath(std::string_view path) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        keys.emplace_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return keys;
        }
        start = dot + 1;
    }
}

// Collects the values at the end of a key path. A key followed by more keys goes through
// objectsForKey (one value per related object); when it relates no objects, its value is
// descended into as a dictionary, and a nil value contributes nothing.
void collectValues(const KeyValueCoding& object, const std::vector<std::string>& keys,
                   std::size_t index, std::vector<Value>& out) {
    if (index + 1 == keys.size()) {
        out.push_back(object.valueForKey(keys[index]));
        return;
    }
    const auto related = object.objectsForKey(keys[index]);
    if (!related.empty()) {
        for (const auto* child : related) {
            if (child != nullptr) {
                collectValues(*child, keys, index + 1, out);
            }
        }
        return;
    }
    Value value = object.valueForKey(keys[index]);
    if (value.isNull()) {
        return; // an empty relationship: no values
    }
    for (std::size_t k = index + 1; k < keys.size(); ++k) {
        const Value* next = value.find(keys[k]);
        value = next != nullptr ? *next : Value();
    }
    out.push_back(std::move(value));
}

// The value of a key path: one value, nil through an empty relationship, an array when the
// path fans out over several objects.
Value valueAtKeyPath(const KeyValueCoding& object, const std::string& path) {
    std::vector<Value> values;
    collectValues(object, splitKeyPath(path), 0, values);
    if (values.empty()) {
        return Value();
    }
    if (values.size() == 1) {
        return std::move(values.front());
    }
    return Value(platform::Array(std::move(values)));
}

Value resolve(const Predicate::Expression& e, const KeyValueCoding& object,
              const platform::Dictionary& variables) {
    switch (e.kind()) {
    case Predicate::Expression::Kind::KeyPath:
        return valueAtKeyPath(object, e.name());
    case Predicate::Expression::Kind::Constant:
        return e.value();
    case Predicate::Expression::Kind::Variable: {
        const auto it = variables.find(e.name());
        return it != variables.end() ? it->second : Value();
    }
    }
    return Value();
}

// ---- text form ----------------------------------------------------------------------------

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string formatReal(double d) {
    if (std::isnan(d)) {
        return "CAST(\"nan\", \"Number\")";
    }
    if (std::isinf(d)) {
        return d > 0 ? "CAST(\"inf\", \"Number\")" : "CAST(\"-inf\", \"Number\")";
    }
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, ec == std::errc() ? end : buf);
    // Keep the real a real when it is read back.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

void formatValue(const Value& v, std::string& out) {
    switch (v.type()) {
    case Value::Type::Null:
        out += "nil";
        break;
    case Value::Type::Boolean:
        out += *v.asBoolean() ? "YES" : "NO";
        break;
    case Value::Type::Integer:
        out += std::to_string(*v.asInteger());
        break;
    case Value::Type::Real:
        out += formatReal(*v.asReal());
        break;
    case Value::Type::String:
        out += quoted(*v.asString());
        break;
    case Value::Type::Date:
        out += "CAST(" + formatReal(v.asDate()->secondsSince1970) + ", \"Date\")";
        break;
    case Value::Type::Data: {
        static constexpr char hex[] = "0123456789abcdef";
        out += "CAST(\"";
        for (const auto byte : *v.asData()) {
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
        out += "\", \"Data\")";
        break;
    }
    case Value::Type::Array: {
        out += '{';
        bool first = true;
        for (const auto& e : *v.asArray()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            formatValue(e, out);
        }
        out += '}';
        break;
    }
    case Value::Type::Dictionary:
        out += "<dictionary>";
        break;
    }
}

std::string formatKeyPath(const std::string& path) {
    std::string out;
    bool first = true;
    for (const auto& key : splitKeyPath(path)) {
        if (!first) {
            out += '.';
        }
        first = false;
        if (isPredicateKeyword(key)) {
            out += '#';
        }
        out += key;
    }
    return out;
}

std::string formatExpression(const Predicate::Expression& e) {
    switch (e.kind()) {
    case Predicate::Expression::Kind::KeyPath:
        return formatKeyPath(e.name());
    case Predicate::Expression::Kind::Variable:
        return "$" + e.name();
    case Predicate::Expression::Kind::Constant: {
        std::string out;
        formatValue(e.value(), out);
        return out;
    }
    }
    return {};
}

const char* operatorText(Predicate::Operator op) {
    switch (op) {
    case Predicate::Operator::Equal:
        return "==";
    case Predicate::Operator::NotEqual:
        return "!=";
    case Predicate::Operator::Less:
        return "<";
    case Predicate::Operator::LessOrEqual:
        return "<=";
    case Predicate::Operator::Greater:
        return ">";
    case Predicate::Operator::GreaterOrEqual:
        return ">=";
    case Predicate::Operator::Contains:
        return "CONTAINS";
    case Predicate::Operator::BeginsWith:
        return "BEGINSWITH";
    case Predicate::Operator::EndsWith:
        return "ENDSWITH";
    case Predicate::Operator::Like:
        return "LIKE";
    case Predicate::Operator::In:
        return "IN";
    }
    return "==";
}

} // namespace

// ---- construction -------------------------------------------------------------------------

Predicate Predicate::truePredicate() {
    static const auto node = std::make_shared<const Node>(Node{.kind = Kind::True});
    return Predicate(node);
}

Predicate Predicate::falsePredicate() {
    static const auto node = std::make_shared<const Node>(Node{.kind = Kind::False});
    return Predicate(node);
}

Predicate Predicate::comparison(std::string keyPath, Operator op, platform::Value value,
                                Options options) {
    return comparison(Expression::keyPath(std::move(keyPath)), op,
                      Expression::constant(std::move(value)), options);
}

Predicate Predicate::comparison(std::string keyPath, Operator op, Expression right,
                                Options options) {
    return comparison(Expression::keyPath(std::move(keyPath)), op, std::move(right), options);
}

Predicate Predicate::comparison(Expression left, Operator op, Expression right, Options options) {
    Node node{.kind = Kind::Comparison, .op = op, .options = options};
    node.left = std::move(left);
    node.right = std::move(right);
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

Predicate Predicate::any(std::string keyPath, Operator op, platform::Value value, Options options) {
    return any(std::move(keyPath), op, Expression::constant(std::move(value)), options);
}

Predicate Predicate::any(std::string keyPath, Operator op, Expression right, Options options) {
    Node node{.kind = Kind::Comparison, .any = true, .op = op, .options = options};
    node.left = Expression::keyPath(std::move(keyPath));
    node.right = std::move(right);
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

namespace {

template <typename Make>
Predicate compound(std::vector<Predicate> operands, Predicate empty, Make make) {
    if (operands.empty()) {
        return empty;
    }
    if (operands.size() == 1) {
        return std::move(operands.front());
    }
    return make(std::move(operands));
}

} // namespace

Predicate Predicate::andPredicate(std::vector<Predicate> operands) {
    return compound(std::move(operands), truePredicate(), [](std::vector<Predicate> ops) {
        return Predicate(
            std::make_shared<const Node>(Node{.kind = Kind::And, .operands = std::move(ops)}));
    });
}

Predicate Predicate::orPredicate(std::vector<Predicate> operands) {
    return compound(std::move(operands), falsePredicate(), [](std::vector<Predicate> ops) {
        return Predicate(
            std::make_shared<const Node>(Node{.kind = Kind::Or, .operands = std::move(ops)}));
    });
}

Predicate Predicate::andPredicate(Predicate a, Predicate b) {
    return andPredicate(std::vector<Predicate>{std::move(a), std::move(b)});
}

Predicate Predicate::orPredicate(Predicate a, Predicate b) {
    return orPredicate(std::vector<Predicate>{std::move(a), std::move(b)});
}

Predicate Predicate::notPredicate(Predicate operand) {
    return Predicate(std::make_shared<const Node>(
        Node{.kind = Kind::Not, .operands = std::vector<Predicate>{std::move(operand)}}));
}

std::optional<Predicate> Predicate::parse(std::string_view format) {
    return parsePredicateFormat(format);
}

Predicate::Kind Predicate::kind() const {
    return node_->kind;
}

// ---- text form ----------------------------------------------------------------------------

std::string Predicate::predicateFormat() const {
    const Node& n = *node_;
    switch (n.kind) {
    case Kind::True:
        return "TRUEPREDICATE";
    case Kind::False:
        return "FALSEPREDICATE";
    case Kind::Comparison: {
        std::string out = n.any ? "ANY " : "";
        out += formatExpression(*n.left);
        out += ' ';
        out += operatorText(n.op);
        if (n.options.caseInsensitive || n.options.diacriticInsensitive) {
            out += '[';
            out += n.options.caseInsensitive ? "c" : "";
            out += n.options.diacriticInsensitive ? "d" : "";
            out += ']';
        }
        out += ' ';
        out += formatExpression(*n.right);
        return out;
    }
    case Kind::Not:
    case Kind::And:
    case Kind::Or: {
        // Nested compounds are parenthesised so that the text reads back as the same tree.
        const auto operandText = [](const Predicate& p) {
            const Kind k = p.kind();
            return k == Kind::And || k == Kind::Or ? "(" + p.predicateFormat() + ")"
                                                   : p.predicateFormat();
        };
        if (n.kind == Kind::Not) {
            return "NOT " + operandText(n.operands.front());
        }
        std::string out;
        for (std::size_t k = 0; k < n.operands.size(); ++k) {
            if (k > 0) {
                out += n.kind == Kind::And ? " AND " : " OR ";
            }
            out += operandText(n.operands[k]);
        }
        return out;
    }
    }
    return "FALSEPREDICATE";
}

// ---- evaluation ---------------------------------------------------------------------------

bool Predicate::evaluate(const KeyValueCoding& object,
                         const platform::Dictionary& variables) const {
    const Node& n = *node_;
    switch (n.kind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::And:
        for (const auto& p : n.operands) {
            if (!p.evaluate(object, variables)) {
                return false;
            }
        }
        return true;
    case Kind::Or:
        for (const auto& p : n.operands) {
            if (p.evaluate(object, variables)) {
                return true;
            }
        }
        return false;
    case Kind::Not:
        return !n.operands.front().evaluate(object, variables);
    case Kind::Comparison: {
        const Value right = resolve(*n.right, object, variables);
        if (!n.any) {
            return compareValues(resolve(*n.left, object, variables), n.op, right, n.options);
        }
        std::vector<Value> values;
        collectValues(object, splitKeyPath(n.left->name()), 0, values);
        for (const auto& v : values) {
            if (const auto* elements = v.asArray()) {
                for (const auto& e : *elements) {
                    if (compareValues(e, n.op, right, n.options)) {
                        return true;
                    }
                }
            } else if (compareValues(v, n.op, right, n.options)) {
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

Predicate Predicate::withSubstitutionVariables(const platform::Dictionary& variables) const {
    const Node& n = *node_;
    switch (n.kind) {
    case Kind::True:
    case Kind::False:
        return *this;
    case Kind::Comparison: {
        const auto substitute = [&](const Expression& e) {
            if (e.kind() == Expression::Kind::Variable) {
                if (const auto it = variables.find(e.name()); it != variables.end()) {
                    return Expression::constant(it->second);
                }
            }
            return e;
        };
        Node copy = n;
        copy.left = substitute(*n.left);
        copy.right = substitute(*n.right);
        return Predicate(std::make_shared<const Node>(std::move(copy)));
    }
    case Kind::And:
    case Kind::Or:
    case Kind::Not: {
        Node copy{.kind = n.kind};
        copy.operands.reserve(n.operands.size());
        for (const auto& p : n.operands) {
            copy.operands.push_back(p.withSubstitutionVariables(variables));
        }
        return Predicate(std::make_shared<const Node>(std::move(copy)));
    }
    }
    return *this;
}

bool Predicate::operator==(const Predicate& other) const {
    if (node_ == other.node_) {
        return true;
    }
    const Node& a = *node_;
    const Node& b = *other.node_;
    return a.kind == b.kind && a.any == b.any && a.op == b.op && a.options == b.options &&
           a.left == b.left && a.right == b.right && a.operands == b.operands;
}

} // namespace store
