#pragma once
// Stand-in of the toolkit's view: a rectangle in its superview's coordinates
// with a background, the layer's corner, border and clipping, and subviews.
// Nothing is drawn; the tree itself is the record of what a person would
// see, and tests and the host program read it.
//
// Views belong to the main thread, as on the phone: create, change and read
// them there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIGeometry.h"

namespace UIKit {

class UIWindow;

// The layer properties the plug-in sets.
struct CALayer {
    double cornerRadius = 0;
    double borderWidth = 0;
    UIColor borderColor = UIColor::blackColor();
    bool masksToBounds = false;
};

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleWidth = 1u << 1,
    UIViewAutoresizingFlexibleHeight = 1u << 4,
};

enum class UIViewAnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

class UIView : public std::enable_shared_from_this<UIView> {
public:
    UIView() = default;
    explicit UIView(const CGRect& frame) : frame_(frame) {}
    virtual ~UIView() = default;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // The kind of view, for descriptions ("UIView", "UILabel", ...).
    virtual std::string className() const { return "UIView"; }

    const CGRect& frame() const { return frame_; }
    // Setting a new size resizes the subviews that follow their superview's
    // width or height (autoresizingMask).
    void setFrame(const CGRect& frame);
    // The view's own coordinate space: origin 0, the frame's size.
    CGRect bounds() const { return CGRect(0, 0, frame_.width(), frame_.height()); }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

    const UIColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const UIColor& color) { backgroundColor_ = color; }

    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden) { hidden_ = hidden; }

    CALayer& layer() { return layer_; }
    const CALayer& layer() const { return layer_; }

    // Adds the view on top of the others, taking it from its old superview.
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }

    // The window the view is in (through its superviews), or none.
    virtual std::shared_ptr<UIWindow> window() const;
    // The frame in screen coordinates (the window's frame and every
    // superview's origin added).
    CGRect frameOnScreen() const;
    // Whether a person can see the view: in a visible window, neither it nor
    // a superview hidden.
    bool isVisibleOnScreen() const;

    // Property animation. The animations block runs at once, so every
    // property holds its final value right away (the model values, as the
    // phone's layers have them); the completion runs on the main queue once
    // delay + duration have passed on the clock, with true. The animations
    // started and not yet completed are counted.
    static void animateWithDuration(double duration, double delay, UIViewAnimationCurve curve,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion);
    static int animationsInFlight();

    // An indented text description of the view and its subviews.
    std::string describe(int indent = 0) const;

protected:
    // One line about the view's own content, appended to its description.
    virtual std::string describeContent() const { return {}; }

private:
    CGRect frame_;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    UIColor backgroundColor_ = UIColor::clearColor();
    bool hidden_ = false;
    CALayer layer_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIView> superview_;
};

}  // namespace UIKit
