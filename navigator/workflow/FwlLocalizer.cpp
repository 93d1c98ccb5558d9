#include "navigator/workflow/FwlLocalizer.h"

namespace navigator {

FwlBundleLocalizer::FwlBundleLocalizer(const platform::Bundle& bundle) : bundle_(bundle) {}

FwlBundleLocalizer::FwlBundleLocalizer(const platform::Bundle& bundle,
                                       std::vector<std::string> languages)
    : bundle_(bundle), languages_(std::move(languages)) {}

std::string FwlBundleLocalizer::localizedString(std::string_view key) const {
    const std::string name(key);
    const auto text = languages_ ? bundle_.localizedString(name, "Localizable", *languages_)
                                 : bundle_.localizedString(name);
    return text.value_or(name);
}

std::string FwlBundleLocalizer::applicationDisplayName() const {
    auto path = bundle_.bundlePath();
    // A folder path may end in a separator, which leaves an empty last component.
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    return path.stem().string();
}

std::string FwlTableLocalizer::localizedString(std::string_view key) const {
    if (const auto it = table_.find(key); it != table_.end()) {
        return it->second;
    }
    return std::string(key);
}

std::string formatWithApplicationName(std::string_view text, std::string_view applicationName) {
    if (text.find("%@") == std::string_view::npos) {
        return std::string(text);
    }
    // A format with one object argument. Only "%@" and "%%" are conversions here, so a stray
    // percent sign in a translation stays as it is; a second "%@" has no argument and prints
    // nothing.
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '@') {
            if (!used) {
                out += applicationName;
                used = true;
            }
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace navigator
