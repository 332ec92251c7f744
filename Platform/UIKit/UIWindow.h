#pragma once
// Stand-in of a window: a view at a level, with a root view controller whose
// view (and the views of the controllers it presents) fill it.
//
// The screen holds every visible window, lowest level first (among equal
// levels the later shown is higher), and one of them is the key window.
// Hiding a window takes it off the screen; the key window then passes to the
// highest visible window.
#include <memory>
#include <vector>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIViewController;

inline constexpr double UIWindowLevelNormal = 0;
inline constexpr double UIWindowLevelStatusBar = 1000;
inline constexpr double UIWindowLevelAlert = 2000;

class UIWindow : public UIView {
public:
    explicit UIWindow(const CGRect& frame) : UIView(frame) { UIView::setHidden(true); }
    ~UIWindow() override;
    std::string className() const override { return "UIWindow"; }
    std::shared_ptr<UIWindow> window() const override;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level);

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    // The controller's view is loaded, sized to the window and added to it.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Shows the window and makes it the key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;

    // The root view controller and the controllers presented from it, in
    // presentation order.
    std::vector<std::shared_ptr<UIViewController>> controllerChain() const;

    // The visible windows, lowest first.
    static std::vector<std::shared_ptr<UIWindow>> visibleWindows();
    static std::shared_ptr<UIWindow> keyWindow();

protected:
    std::string describeContent() const override;

private:
    double level_ = UIWindowLevelNormal;
    std::shared_ptr<UIViewController> root_;
};

}  // namespace UIKit
