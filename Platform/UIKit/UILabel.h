/*
 * Holds a label's text, colour, alignment, line count and font as plain values on top of UIView.
 * The setters only store: they measure nothing and leave the frame alone. The text reaches the
 * screen description through describeContent, which UIView::describe calls for each view in the
 * tree.
 */
#pragma once
// Stand-in of a text label: its text and how it would be set.
#include <string>

#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum class NSTextAlignment { Left, Center, Right };

class UILabel : public UIView {
public:
    using UIView::UIView;
    std::string className() const override { return "UILabel"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(const UIColor& color) { textColor_ = color; }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    // Stored as given, without a range check.
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font) { font_ = font; }

protected:
    std::string describeContent() const override;

private:
    std::string text_;
    UIColor textColor_ = UIColor::blackColor();
    NSTextAlignment alignment_ = NSTextAlignment::Left;
    // A new label is limited to one line until 0 or another count is set.
    int numberOfLines_ = 1;
    UIFont font_;
};

}  // namespace UIKit
