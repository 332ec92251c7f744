#pragma once
// A font as the dialog asks for it: the system font at a size, plain or
// bold. Glyph metrics are not modelled.
namespace UIKit {

struct UIFont {
    double pointSize = 17;
    bool bold = false;

    static UIFont systemFontOfSize(double size) { return {size, false}; }
    static UIFont boldSystemFontOfSize(double size) { return {size, true}; }
    bool operator==(const UIFont&) const = default;
};

}  // namespace UIKit
