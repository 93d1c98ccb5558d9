#pragma once

#include "core/store/KeyValueCoding.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Comparison modifiers: [c] folds case, [d] folds diacritics.
struct PredicateOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool operator==(const PredicateOptions&) const = default;
};

// An immutable query predicate over key-value coded objects, with a text form:
//
//   topic_title CONTAINS[cd] "abc"
//   ANY topics.subscribed != NO AND mfgr == $MFGR
//   NOT (frequency < 86400 OR frequency IN {0, 604800})
//
// Comparisons: ==, =, !=, <>, <, <=, >, >=, CONTAINS, BEGINSWITH, ENDSWITH, LIKE (* and ?),
// IN, each optionally followed by [c] (case-insensitive), [d] (diacritic-insensitive) or [cd].
// Operands are key paths, constants ("text", 'text', 12, -1.5, YES, NO, TRUE, FALSE, NIL,
// NULL, {aggregate}, CAST(seconds, "Date")) or $VARIABLES. Compounds use AND/&&, OR/||,
// NOT/!, parentheses, TRUEPREDICATE and FALSEPREDICATE. Keywords are case-insensitive; a key
// that collides with a keyword is written with a leading '#'.
//
// Copies share the immutable tree, so a Predicate is cheap to pass by value.
class Predicate {
public:
    enum class Operator {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Contains,
        BeginsWith,
        EndsWith,
        Like,
        In,
    };

    using Options = PredicateOptions;

    // One side of a comparison: a key path, a constant or a substitution variable.
    class Expression {
    public:
        enum class Kind { KeyPath, Constant, Variable };

        static Expression keyPath(std::string path) {
            return Expression(Kind::KeyPath, std::move(path), {});
        }
        static Expression constant(platform::Value value) {
            return Expression(Kind::Constant, {}, std::move(value));
        }
        static Expression variable(std::string name) {
            return Expression(Kind::Variable, std::move(name), {});
        }

        Kind kind() const { return kind_; }
        // The key path or the variable name (without '$').
        const std::string& name() const { return name_; }
        // The constant's value; null for the other kinds.
        const platform::Value& value() const { return value_; }

        bool operator==(const Expression&) const = default;

    private:
        Expression(Kind kind, std::string name, platform::Value value)
            : kind_(kind), name_(std::move(name)), value_(std::move(value)) {}

        Kind kind_;
        std::string name_;
        platform::Value value_;
    };

    enum class Kind { True, False, Comparison, And, Or, Not };

    // Text form to predicate; nullopt for malformed text (also for nesting deeper than
    // maxNestingDepth).
    static std::optional<Predicate> parse(std::string_view format);
    static constexpr int maxNestingDepth = 100;

    static Predicate truePredicate();
    static Predicate falsePredicate();
    // keyPath OP value; the value is kept as a value, never spliced into text.
    static Predicate comparison(std::string keyPath, Operator op, platform::Value value,
                                Options options = {});
    static Predicate comparison(std::string keyPath, Operator op, Expression right,
                                Options options = {});
    static Predicate comparison(Expression left, Operator op, Expression right,
                                Options options = {});
    // ANY keyPath OP value: the first key of the path is a relationship (objectsForKey), the
    // rest is read from each related object; true when one of the values satisfies the test.
    static Predicate any(std::string keyPath, Operator op, platform::Value value,
                         Options options = {});
    static Predicate any(std::string keyPath, Operator op, Expression right, Options options = {});
    // An empty conjunction is TRUEPREDICATE, an empty disjunction FALSEPREDICATE; a single
    // operand is returned as it is.
    static Predicate andPredicate(std::vector<Predicate> operands);
    static Predicate orPredicate(std::vector<Predicate> operands);
    static Predicate andPredicate(Predicate a, Predicate b);
    static Predicate orPredicate(Predicate a, Predicate b);
    static Predicate notPredicate(Predicate operand);

    // Canonical text; parse(predicateFormat()) gives an equal predicate. Constants that have no
    // text form (dictionaries) are written as "<dictionary>", which does not parse.
    std::string predicateFormat() const;

    // Numbers (booleans, integers, reals) compare numerically, also against a text, which is
    // read by its leading number; two texts compare as UTF-8 (code point order); dates by time;
    // nil equals only nil and has no order. Variables not found in `variables` read as nil.
    bool evaluate(const KeyValueCoding& object, const platform::Dictionary& variables = {}) const;

    // A copy in which every $NAME found in `variables` is replaced by its value as a constant;
    // variables not found stay as they are.
    Predicate withSubstitutionVariables(const platform::Dictionary& variables) const;

    Kind kind() const;

    // Structural equality: the same tree, operators, options and constants.
    bool operator==(const Predicate& other) const;

private:
    struct Node;
    explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    std::shared_ptr<const Node> node_;
};

} // namespace store
