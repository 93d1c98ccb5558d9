/*
 * Keeps one attribute value in a small tagged union and converts it to and from platform::Value.
 * The kind tells which union member is live, so each reader checks it first and passes a boxed
 * value on to its box. Once a slot is boxed it stays boxed until it is destroyed, and that keeps
 * references given out by boxed() valid.
 */
#include "core/store/AttributeSlot.h"

#include <string>
#include <utility>

namespace store {

platform::Value::Type AttributeSlot::type() const {
    using T = platform::Value::Type;
    switch (kind_) {
    case Kind::Null:
        return T::Null;
    case Kind::Boolean:
        return T::Boolean;
    case Kind::Integer:
        return T::Integer;
    case Kind::Real:
        return T::Real;
    case Kind::Date:
        return T::Date;
    case Kind::Text:
        return T::String;
    case Kind::Boxed:
        return u_.box->type();
    }
    return T::Null;
}

// The pointer leads into the slot's union or into its box. Boxing overwrites the union, so a
// pointer taken from an inline value must not be used after boxed() was called; the same holds for
// the other typed readers.
const bool* AttributeSlot::asBoolean() const {
    if (kind_ == Kind::Boxed) {
        return u_.box->asBoolean();
    }
    return kind_ == Kind::Boolean ? &u_.boolean : nullptr;
}

const std::int64_t* AttributeSlot::asInteger() const {
    if (kind_ == Kind::Boxed) {
        return u_.box->asInteger();
    }
    return kind_ == Kind::Integer ? &u_.integer : nullptr;
}

const double* AttributeSlot::asReal() const {
    if (kind_ == Kind::Boxed) {
        return u_.box->asReal();
    }
    return kind_ == Kind::Real ? &u_.real : nullptr;
}

const platform::Date* AttributeSlot::asDate() const {
    if (kind_ == Kind::Boxed) {
        return u_.box->asDate();
    }
    return kind_ == Kind::Date ? &u_.date : nullptr;
}

std::optional<std::string_view> AttributeSlot::text() const {
    if (kind_ == Kind::Text) {
        // No copy is made: the view shows the context's characters, or below, the string inside
        // the box, which a later assignment changes.
        return std::string_view(u_.chars, size_);
    }
    if (kind_ == Kind::Boxed) {
        if (const std::string* s = u_.box->asString()) {
            return std::string_view(*s);
        }
    }
    return std::nullopt;
}

platform::Value AttributeSlot::value() const {
    switch (kind_) {
    case Kind::Null:
        return platform::Value();
    case Kind::Boolean:
        return platform::Value(u_.boolean);
    case Kind::Integer:
        return platform::Value(static_cast<long long>(u_.integer));
    case Kind::Real:
        return platform::Value(u_.real);
    case Kind::Date:
        return platform::Value(u_.date);
    case Kind::Text:
        return platform::Value(std::string_view(u_.chars, size_));
    case Kind::Boxed:
        return *u_.box;
    }
    return platform::Value();
}

const platform::Value& AttributeSlot::boxed() const {
    if (kind_ != Kind::Boxed) {
        // value() still needs the old kind and payload, so the box is built completely before
        // either is replaced.
        u_.box = new platform::Value(value());
        kind_ = Kind::Boxed;
    }
    return *u_.box;
}

void AttributeSlot::assign(platform::Value value) {
    // Even a null or a number goes into an existing box; storing it inline would lose the box and
    // leave earlier references dangling.
    if (kind_ == Kind::Boxed) {
        assignBoxed(std::move(value));
        return;
    }
    using T = platform::Value::Type;
    switch (value.type()) {
    case T::Null:
        kind_ = Kind::Null;
        break;
    case T::Boolean:
        setBoolean(*value.asBoolean());
        break;
    case T::Integer:
        setInteger(*value.asInteger());
        break;
    case T::Real:
        setReal(*value.asReal());
        break;
    case T::Date:
        setDate(*value.asDate());
        break;
    // Strings land here too: the slot does not own characters it points at, so text that arrives
    // as a Value needs a box.
    default:
        assignBoxed(std::move(value));
        break;
    }
}

void AttributeSlot::assignBoxed(platform::Value value) {
    if (kind_ == Kind::Boxed) {
        *u_.box = std::move(value);
        return;
    }
    // The payload replaced here is a scalar or borrowed text, so there is nothing to free.
    u_.box = new platform::Value(std::move(value));
    kind_ = Kind::Boxed;
}

void AttributeSlot::clear() {
    // Text is not freed, since its characters belong to the context.
    if (kind_ == Kind::Boxed) {
        delete u_.box;
    }
    kind_ = Kind::Null;
}

} // namespace store
