#pragma once
// Stand-in of a view controller: its view (loaded on first use, from a nib
// in a bundle or as a plain view), modal presentation and dismissal with the
// appearance callbacks, and the rotation callback.
//
// Transitions complete within the call, animated or not: the appearance
// callbacks and the completion run before present/dismiss return. Main
// thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIOrientation.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIWindow;

class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    // No nib: the view is a plain, clear view the size of the screen.
    UIViewController() = default;
    // The view comes from the nib of that name in the bundle (the file
    // "<name>.nib.json", a description of the root view). A nib that cannot
    // be loaded throws std::runtime_error when the view is first asked for,
    // as the phone raises an exception.
    UIViewController(std::optional<std::string> nibName, std::shared_ptr<Foundation::NSBundle> bundle);
    virtual ~UIViewController() = default;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    const std::optional<std::string>& nibName() const { return nibName_; }
    const std::shared_ptr<Foundation::NSBundle>& nibBundle() const { return nibBundle_; }

    // Loads the view when first asked (loadView, then viewDidLoad).
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // The interface is about to turn; the views already have their new size.
    virtual void willAnimateRotation(UIInterfaceOrientation /*to*/, double /*duration*/) {}

    // Presents `controller` full screen above this controller's view. Refused
    // (false, nothing changes) when this controller's view is in no window,
    // when it already presents one, or when `controller` is already
    // presented.
    bool presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               const std::function<void()>& completion);
    // Dismisses the controller this one presents, or, when it presents none,
    // this controller itself from its presenter. False when there is nothing
    // to dismiss.
    bool dismissViewControllerAnimated(bool animated, const std::function<void()>& completion);

    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }

private:
    std::optional<std::string> nibName_;
    std::shared_ptr<Foundation::NSBundle> nibBundle_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
};

}  // namespace UIKit
