#include "Platform/UIKit/UIViewController.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

// A nib here is a JSON description of the root view:
// {"rootView": {"frame": [x, y, w, h], "backgroundColor": [r, g, b, a],
//  "autoresizing": ["flexibleWidth", "flexibleHeight"]}}; every key optional.
std::shared_ptr<UIView> loadNib(const std::string& name, const Foundation::NSBundle* bundle) {
    const auto fail = [&](const std::string& why) {
        return std::runtime_error("Could not load NIB in bundle: '" +
                                  (bundle ? bundle->bundlePath() : std::string("(no bundle)")) + "' with name '" +
                                  name + "'" + (why.empty() ? "" : ": " + why));
    };
    if (!bundle) throw fail("");
    auto path = bundle->pathForResource(name, "nib.json");
    if (!path) throw fail("");
    std::ifstream in(*path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json nib = nlohmann::json::parse(text, nullptr, false);
    if (nib.is_discarded() || !nib.is_object()) throw fail("not a nib description");

    auto view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    const auto root = nib.value("rootView", nlohmann::json::object());
    if (!root.is_object()) throw fail("rootView is not an object");
    const auto numbers = [&](const char* key, std::size_t count) -> std::vector<double> {
        if (!root.contains(key)) return {};
        const auto& a = root[key];
        if (!a.is_array() || a.size() != count) throw fail(std::string(key) + " is malformed");
        std::vector<double> out;
        for (const auto& n : a) {
            if (!n.is_number()) throw fail(std::string(key) + " is malformed");
            out.push_back(n.get<double>());
        }
        return out;
    };
    if (auto f = numbers("frame", 4); !f.empty()) view->setFrame(CGRect(f[0], f[1], f[2], f[3]));
    if (auto c = numbers("backgroundColor", 4); !c.empty())
        view->setBackgroundColor(UIColor::colorWithRGBA(c[0], c[1], c[2], c[3]));
    if (root.contains("autoresizing")) {
        const auto& list = root["autoresizing"];
        if (!list.is_array()) throw fail("autoresizing is malformed");
        unsigned mask = UIViewAutoresizingNone;
        for (const auto& item : list) {
            if (item == "flexibleWidth") mask |= UIViewAutoresizingFlexibleWidth;
            else if (item == "flexibleHeight") mask |= UIViewAutoresizingFlexibleHeight;
            else throw fail("unknown autoresizing");
        }
        view->setAutoresizingMask(mask);
    }
    return view;
}

}  // namespace

UIViewController::UIViewController(std::optional<std::string> nibName, std::shared_ptr<Foundation::NSBundle> bundle)
    : nibName_(std::move(nibName)), nibBundle_(std::move(bundle)) {}

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
        viewDidLoad();
    }
    return view_;
}

void UIViewController::loadView() {
    if (nibName_) {
        view_ = loadNib(*nibName_, nibBundle_.get());
        return;
    }
    view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
}

bool UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             const std::function<void()>& completion) {
    if (!controller || controller.get() == this || presented_ || controller->presentingViewController()) return false;
    auto window = view()->window();
    if (!window) return false;

    presented_ = controller;
    controller->presenting_ = weak_from_this();
    auto view = controller->view();
    view->setFrame(window->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    controller->viewWillAppear(animated);
    window->addSubview(view);
    controller->viewDidAppear(animated);
    if (completion) completion();
    return true;
}

bool UIViewController::dismissViewControllerAnimated(bool animated, const std::function<void()>& completion) {
    if (!presented_) {
        auto presenter = presentingViewController();
        return presenter && presenter->dismissViewControllerAnimated(animated, completion);
    }
    // Whatever the presented controller presents goes with it.
    if (presented_->presentedViewController()) presented_->dismissViewControllerAnimated(animated, nullptr);
    auto controller = presented_;
    controller->viewWillDisappear(animated);
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
    presented_.reset();
    controller->presenting_.reset();
    controller->viewDidDisappear(animated);
    if (completion) completion();
    return true;
}

}  // namespace UIKit
