#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace store {

// The value of one attribute of a stored object, in 16 bytes. Scalars are held inline; text
// read from a store file points at characters its context keeps (the slot does not own them);
// any other value, and any text set later, is held as a platform::Value of its own (boxed).
// A slot asked for a platform::Value reference boxes its value once; later assignments go into
// that box, so such a reference stays valid and current, as a plain Value member's would.
// Boxing on a const read makes a slot unsafe to read from two threads at once.
class AttributeSlot {
public:
    AttributeSlot() = default;
    AttributeSlot(const AttributeSlot&) = delete;
    AttributeSlot& operator=(const AttributeSlot&) = delete;
    ~AttributeSlot() { clear(); }

    platform::Value::Type type() const;
    bool isNull() const { return type() == platform::Value::Type::Null; }

    // Typed access as platform::Value gives it; null when the slot holds another type.
    const bool* asBoolean() const;
    const std::int64_t* asInteger() const;
    const double* asReal() const;
    const platform::Date* asDate() const;
    // The characters of a string value, followed by a NUL; absent for other types.
    std::optional<std::string_view> text() const;

    // A copy of the value; the slot stays as it is.
    platform::Value value() const;
    // The value as a platform::Value that lives as long as the slot (boxing it first).
    const platform::Value& boxed() const;

    void assign(platform::Value value);
    void setBoolean(bool value) { setInline(Kind::Boolean, &Payload::boolean, value); }
    void setInteger(std::int64_t value) { setInline(Kind::Integer, &Payload::integer, value); }
    void setReal(double value) { setInline(Kind::Real, &Payload::real, value); }
    void setDate(platform::Date value) { setInline(Kind::Date, &Payload::date, value); }
    // Text whose characters are followed by a NUL and outlive the slot unchanged (in the
    // context's arena).
    void setText(const char* chars, std::size_t size) {
        if (kind_ == Kind::Boxed || size > kMaxTextSize) {
            assignBoxed(platform::Value(std::string_view(chars, size)));
            return;
        }
        kind_ = Kind::Text;
        u_.chars = chars;
        size_ = static_cast<std::uint32_t>(size);
    }

private:
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Real, Date, Text, Boxed };

    union Payload {
        bool boolean;
        std::int64_t integer;
        double real;
        platform::Date date;
        const char* chars;
        platform::Value* box;
    };

    static constexpr std::size_t kMaxTextSize = UINT32_MAX;

    template <typename T>
    void setInline(Kind kind, T Payload::*member, T value) {
        if (kind_ == Kind::Boxed) {
            assignBoxed(platform::Value(value));
            return;
        }
        kind_ = kind;
        u_.*member = value;
    }
    // Into the box, or into a new one.
    void assignBoxed(platform::Value value);
    void clear();

    mutable Kind kind_ = Kind::Null;
    std::uint32_t size_ = 0;
    mutable Payload u_{};
};

static_assert(sizeof(AttributeSlot) == 16);

} // namespace store
