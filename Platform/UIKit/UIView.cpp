/*
 * Implements the view tree, its geometry, timed animations and text description, together with the
 * content of labels, image views, buttons and effect views. Parents own their subviews and
 * subviews point back weakly; position, visibility and window are worked out by climbing those
 * back links on each call. A size change travels down through setFrame, and describe walks down
 * the same tree, asking each class for its own part through describeContent.
 */
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageNamed.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIVisualEffectView.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

// Counts animations whose completion has not yet come up on the main queue.
std::atomic<int> gAnimationsInFlight{0};

// Prints up to six significant digits without trailing zeros: 375.0 gives 375 and 0.5 gives 0.5.
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Line breaks are escaped so that each view stays on one line of the description.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

}  // namespace

void UIView::setFrame(const CGRect& frame) {
    const double dw = frame.width() - frame_.width();
    const double dh = frame.height() - frame_.height();
    frame_ = frame;
    // A pure move ends here, since subview frames are relative to this view.
    if (dw == 0 && dh == 0) return;
    for (const auto& sub : subviews_) {
        const unsigned mask = sub->autoresizingMask();
        if (!(mask & (UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight))) continue;
        CGRect f = sub->frame();
        // A flexible side takes the parent's whole difference: when the parent goes from 375 to
        // 667, a 355 wide subview becomes 647. Shrinking stops at 0.
        if (mask & UIViewAutoresizingFlexibleWidth) f.size.width = std::max(0.0, f.width() + dw);
        if (mask & UIViewAutoresizingFlexibleHeight) f.size.height = std::max(0.0, f.height() + dh);
        sub->setFrame(f);
    }
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    if (!view || view.get() == this) return;
    // Leaving the old parent first keeps a view in one place in the tree; adding it again to the
    // same parent moves it to the front.
    view->removeFromSuperview();
    subviews_.push_back(view);
    // The link up is weak, so parent and subview do not keep each other alive. It works only if
    // this view is itself held by a shared_ptr.
    view->superview_ = weak_from_this();
}

void UIView::removeFromSuperview() {
    auto parent = superview_.lock();
    superview_.reset();
    if (!parent) return;
    auto& list = parent->subviews_;
    // This may drop the last reference to the view, so superview_ is reset beforehand and no
    // member is used afterwards.
    list.erase(
        std::remove_if(list.begin(), list.end(), [this](const std::shared_ptr<UIView>& v) { return v.get() == this; }),
        list.end());
}

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* top = this;
    for (auto parent = superview(); parent; parent = parent->superview()) top = parent.get();
    if (top == this) return nullptr;  // a window answers itself (UIWindow::window)
    // The climb yields a raw pointer; the window's own override turns it into a shared one.
    if (auto* w = dynamic_cast<const UIWindow*>(top)) return w->window();
    return nullptr;
}

CGRect UIView::frameOnScreen() const {
    CGRect f = frame_;
    // Adds up the origins of all ancestors, the window included: x 10 in a parent at 20 in a
    // window at 0 gives 30.
    for (auto parent = superview(); parent; parent = parent->superview()) {
        f.origin.x += parent->frame().x();
        f.origin.y += parent->frame().y();
    }
    return f;
}

bool UIView::isVisibleOnScreen() const {
    if (hidden_) return false;
    const UIView* top = this;
    for (auto parent = superview(); parent; parent = parent->superview()) {
        if (parent->isHidden()) return false;
        top = parent.get();
    }
    // A view counts only when its topmost ancestor is a window, so a detached tree is not visible
    // even with nothing hidden.
    return dynamic_cast<const UIWindow*>(top) != nullptr;
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationCurve,
                                 const std::function<void()>& animations, std::function<void(bool)> completion) {
    // The changes apply at once, so frames hold their final values when this returns; only the
    // completion waits, for delay plus duration.
    if (animations) animations();
    ++gAnimationsInFlight;
    Dispatch::Queue::main().after(Dispatch::durationFromSeconds(delay + duration),
                                  [completion = std::move(completion)] {
                                      // Lowered before the completion runs, so a completion that
                                      // reads animationsInFlight no longer counts its own
                                      // animation.
                                      --gAnimationsInFlight;
                                      if (completion) completion(true);
                                  });
}

int UIView::animationsInFlight() { return gAnimationsInFlight.load(); }

std::string UIView::describe(int indent) const {
    // Two spaces a level, so indent must not be negative. A hidden label might read: UILabel (0,
    // 0, 100, 20) text "Hi" hidden.
    std::string out(static_cast<std::size_t>(indent) * 2, ' ');
    out += className() + " (" + number(frame_.x()) + ", " + number(frame_.y()) + ", " + number(frame_.width()) + ", " +
           number(frame_.height()) + ")";
    const std::string content = describeContent();
    if (!content.empty()) out += " " + content;
    if (hidden_) out += " hidden";
    out += "\n";
    for (const auto& sub : subviews_) out += sub->describe(indent + 1);
    return out;
}

// ---- subclasses ----

std::string UILabel::describeContent() const { return "text " + quoted(text_); }

std::optional<std::string> UIImageView::imageName() const {
    if (!image_) return std::nullopt;
    return UIImageNameOf(image_.get());
}

std::string UIImageView::describeContent() const {
    if (!image_) return "no image";
    auto name = imageName();
    return "image " + (name ? quoted(*name) : std::string("(unnamed)"));
}

void UIButton::setTitle(const std::string& title, UIControlState state) { titles_[state] = title; }

std::optional<std::string> UIButton::titleForState(UIControlState state) const {
    auto it = titles_.find(state);
    // A state without its own title falls back to the normal one; none is answered only when that
    // is missing too.
    if (it == titles_.end()) it = titles_.find(UIControlState::Normal);
    if (it == titles_.end()) return std::nullopt;
    return it->second;
}

void UIButton::setTitleColor(const UIColor& color, UIControlState state) { titleColors_[state] = color; }

std::optional<UIColor> UIButton::titleColorForState(UIControlState state) const {
    auto it = titleColors_.find(state);
    if (it == titleColors_.end()) it = titleColors_.find(UIControlState::Normal);
    if (it == titleColors_.end()) return std::nullopt;
    return it->second;
}

void UIButton::addTarget(UIControlEvents events, std::function<void()> action) {
    actions_.emplace_back(events, std::move(action));
}

void UIButton::sendActionsForControlEvents(UIControlEvents events) {
    // A copy: an action may change the button's actions.
    auto actions = actions_;
    // Actions run in the order added, and only for exactly the event they were added with; one
    // added meanwhile waits for the next send.
    for (auto& [e, action] : actions)
        if (e == events && action) action();
}

std::string UIButton::describeContent() const {
    auto title = titleForState(UIControlState::Normal);
    return "title " + quoted(title.value_or(""));
}

std::string UIVisualEffectView::describeContent() const {
    switch (effect_.style) {
    case UIBlurEffectStyle::ExtraLight: return "blur extra light";
    case UIBlurEffectStyle::Light: return "blur light";
    case UIBlurEffectStyle::Dark: return "blur dark";
    }
    return {};
}

}  // namespace UIKit
