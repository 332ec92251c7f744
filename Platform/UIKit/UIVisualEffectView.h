#pragma once
// Stand-in of a visual effect view with a blur effect: it records the
// effect's style; what the blur looks like is not modelled.
#include <string>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum class UIBlurEffectStyle { ExtraLight, Light, Dark };

struct UIBlurEffect {
    UIBlurEffectStyle style = UIBlurEffectStyle::Light;
    static UIBlurEffect effectWithStyle(UIBlurEffectStyle s) { return {s}; }
};

class UIVisualEffectView : public UIView {
public:
    explicit UIVisualEffectView(UIBlurEffect effect) : effect_(effect) {}
    std::string className() const override { return "UIVisualEffectView"; }
    const UIBlurEffect& effect() const { return effect_; }

protected:
    std::string describeContent() const override;

private:
    UIBlurEffect effect_;
};

}  // namespace UIKit
