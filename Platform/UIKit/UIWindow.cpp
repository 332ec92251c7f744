#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

namespace {

struct Screen {
    std::mutex m;
    std::vector<std::shared_ptr<UIWindow>> shown;  // in the order they were shown
    std::weak_ptr<UIWindow> key;
};

Screen& screen() {
    static Screen* s = new Screen;
    return *s;
}

std::vector<std::shared_ptr<UIWindow>> sortedByLevel(std::vector<std::shared_ptr<UIWindow>> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return list;
}

}  // namespace

UIWindow::~UIWindow() = default;

std::shared_ptr<UIWindow> UIWindow::window() const {
    return std::const_pointer_cast<UIWindow>(std::static_pointer_cast<const UIWindow>(shared_from_this()));
}

void UIWindow::setWindowLevel(double level) { level_ = level; }

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
    root_ = std::move(controller);
    if (!root_) return;
    auto view = root_->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(view);
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    Screen& s = screen();
    std::lock_guard<std::mutex> g(s.m);
    s.key = window();
}

bool UIWindow::isKeyWindow() const {
    Screen& s = screen();
    std::lock_guard<std::mutex> g(s.m);
    return s.key.lock().get() == this;
}

void UIWindow::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    auto self = window();
    Screen& s = screen();
    std::lock_guard<std::mutex> g(s.m);
    auto it = std::find(s.shown.begin(), s.shown.end(), self);
    if (!hidden) {
        if (it == s.shown.end()) s.shown.push_back(self);
        return;
    }
    if (it != s.shown.end()) s.shown.erase(it);
    if (s.key.lock() == self) {
        auto sorted = sortedByLevel(s.shown);
        s.key = sorted.empty() ? std::weak_ptr<UIWindow>() : std::weak_ptr<UIWindow>(sorted.back());
    }
}

std::vector<std::shared_ptr<UIViewController>> UIWindow::controllerChain() const {
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (auto c = root_; c; c = c->presentedViewController()) chain.push_back(c);
    return chain;
}

std::vector<std::shared_ptr<UIWindow>> UIWindow::visibleWindows() {
    Screen& s = screen();
    std::lock_guard<std::mutex> g(s.m);
    return sortedByLevel(s.shown);
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    Screen& s = screen();
    std::lock_guard<std::mutex> g(s.m);
    return s.key.lock();
}

std::string UIWindow::describeContent() const {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "level %g", level_);
    return std::string(buffer) + (isKeyWindow() ? " key" : "");
}

}  // namespace UIKit
