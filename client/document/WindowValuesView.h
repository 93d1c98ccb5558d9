#pragma once

#include "client/document/WindowValue.h"
#include "platform/Value.h"

namespace client {

// The values the message window's controls show, as the document sets them.
class WindowValuesView {
public:
    virtual ~WindowValuesView() = default;

    // A window value changed; the controls bound to it show it. Texts and the icon address
    // are strings (null clears), the rest booleans; see WindowValue.
    virtual void windowValueChanged(WindowValue key, const platform::Value& value) = 0;
};

} // namespace client
