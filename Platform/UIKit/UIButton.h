#pragma once
// Stand-in of a button: a title per control state, its title colour and font,
// and the actions a touch sends. A person's tap is UISimulation::tap().
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum class UIControlState { Normal, Highlighted, Disabled, Selected };
enum class UIControlEvents { TouchDown, TouchUpInside, TouchUpOutside };

class UIButton : public UIView {
public:
    using UIView::UIView;
    std::string className() const override { return "UIButton"; }

    void setTitle(const std::string& title, UIControlState state);
    // The title for the state, falling back to the normal state's title.
    std::optional<std::string> titleForState(UIControlState state) const;
    void setTitleColor(const UIColor& color, UIControlState state);
    std::optional<UIColor> titleColorForState(UIControlState state) const;
    const UIFont& titleFont() const { return titleFont_; }
    void setTitleFont(const UIFont& font) { titleFont_ = font; }

    void addTarget(UIControlEvents events, std::function<void()> action);
    // Runs the actions registered for the events, in registration order.
    void sendActionsForControlEvents(UIControlEvents events);

protected:
    std::string describeContent() const override;

private:
    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, UIColor> titleColors_;
    UIFont titleFont_;
    std::vector<std::pair<UIControlEvents, std::function<void()>>> actions_;
};

}  // namespace UIKit
