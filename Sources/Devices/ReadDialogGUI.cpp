#include "Sources/Devices/ReadDialogGUI.h"

#include <algorithm>

#include "Platform/AudioToolbox/AudioServices.h"
#include "Platform/UIKit/UIAccessibility.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImageNamed.h"
#include "Platform/UIKit/UIScreen.h"
#include "Sources/Devices/ReadDialog.h"

using UIKit::CGRect;
using UIKit::UIColor;

namespace {

constexpr double kSlideDuration = 0.2;
constexpr auto kResetInterval = std::chrono::seconds(1);

const UIColor kTitleColor = UIColor::colorWithWhite(144.0 / 255, 1);
const UIColor kButtonColor = UIColor::colorWithWhite(211.0 / 255, 1);
const UIColor kIdleBorderColor = UIColor::colorWithWhite(124.0 / 255, 1);
const UIColor kSuccessBorderColor = UIColor::colorWithRGBA(11.0 / 255, 95.0 / 255, 254.0 / 255, 1);

std::optional<std::string> idleImageName(ReadType type) {
    switch (type) {
    case ReadType::RFID: return "rfid_icon";
    case ReadType::Barcode: return "barcode_icon";
    case ReadType::Magnetic: return "mag_icon";
    case ReadType::None: return std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<UIKit::UIImage> bundleImage(const std::optional<std::string>& name) {
    if (!name) return nullptr;
    auto bundle = ReadDialog::bundle();
    return UIKit::UIImageNamed(*name, bundle.get());
}

std::shared_ptr<ReadDialogGUI> strongSelf(const std::weak_ptr<UIKit::UIViewController>& weak) {
    return std::static_pointer_cast<ReadDialogGUI>(weak.lock());
}

}  // namespace

ReadDialogGUI::ReadDialogGUI(std::optional<std::string> nibName, std::shared_ptr<Foundation::NSBundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)),
      _blur_effect_view(std::make_shared<UIKit::UIVisualEffectView>(
          UIKit::UIBlurEffect::effectWithStyle(UIKit::UIBlurEffectStyle::Dark))),
      _read_dialog_view(std::make_shared<UIKit::UIView>()),
      _button(std::make_shared<UIKit::UIButton>()),
      _border_view(std::make_shared<UIKit::UIView>()),
      _image_view(std::make_shared<UIKit::UIImageView>()),
      _desc_label(std::make_shared<UIKit::UILabel>()) {}

ReadDialogGUI::~ReadDialogGUI() {
    if (_resign_observer) Dispatch::NotificationCenter::defaultCenter().removeObserver(*_resign_observer);
    cancelResetTimer();
}

// ---- geometry ----

CGRect ReadDialogGUI::getMainDialogFrame() const {
    const CGRect b = UIKit::UIScreen::mainScreen().bounds();
    const double longer = std::max(b.width(), b.height());
    const double shorter = std::min(b.width(), b.height());
    // The panel stands 10 points above the screen's bottom edge and is never
    // taller than the screen leaves room for, so its button stays on screen
    // whatever the physical orientation says about the bounds.
    const double room = std::max(0.0, b.height() - 20);
    if (UIKit::isPortrait(UIKit::currentDeviceOrientation())) {
        const double h = std::min(longer / 100 * 55, room);
        return CGRect(10, b.height() - h - 10, shorter - 20, h);
    }
    const double w = shorter - 20;
    const double h = std::min(longer / 100 * 50, room);
    return CGRect(b.width() * 0.5 - 0.5 * w, b.height() - h - 10, w, h);
}

CGRect ReadDialogGUI::getTitleFrame(const CGRect& d) const {
    return CGRect(0, 0.085 * d.height(), d.width(), 0.07 * d.height() + 10);
}

CGRect ReadDialogGUI::getIconFrame(const CGRect& d) const {
    const double s = 0.3 * d.height();
    return CGRect(0.5 * d.width() - 0.5 * s, 0.24 * d.height(), s, s);
}

CGRect ReadDialogGUI::getButtonFrame(const CGRect& d) const {
    const double inset = 0.18 * d.width() * 0.5;
    return CGRect(inset, d.height() - 50 - 41, d.width() - 2 * inset, 50);
}

// ---- building the panel ----

void ReadDialogGUI::createBlurEffectView() {
    auto root = view();
    if (UIKit::UIAccessibilityIsReduceTransparencyEnabled()) {
        root->setBackgroundColor(UIColor::blackColor());
        return;
    }
    root->setBackgroundColor(UIColor::clearColor());
    _blur_effect_view->setFrame(root->bounds());
    _blur_effect_view->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleWidth |
                                           UIKit::UIViewAutoresizingFlexibleHeight);
    root->addSubview(_blur_effect_view);
}

void ReadDialogGUI::createMainView() {
    _read_dialog_view = std::make_shared<UIKit::UIView>(getMainDialogFrame());
    _read_dialog_view->setBackgroundColor(UIColor::whiteColor());
    _read_dialog_view->layer().cornerRadius = 10;
    _read_dialog_view->layer().masksToBounds = true;
}

void ReadDialogGUI::createTitleLabel() {
    const CGRect frame = getTitleFrame(_read_dialog_view->frame());
    auto title = std::make_shared<UIKit::UILabel>(frame);
    title->setText(_read_mode == ReadMode::Write ? "Ready to Write" : "Ready to Read");
    title->setTextColor(kTitleColor);
    title->setTextAlignment(UIKit::NSTextAlignment::Center);
    title->setFont(UIKit::UIFont::systemFontOfSize(frame.height() - 5));
    _read_dialog_view->addSubview(title);
}

void ReadDialogGUI::createButton() {
    _button = std::make_shared<UIKit::UIButton>(getButtonFrame(_read_dialog_view->frame()));
    _button->setTitle(_current_button_title, UIKit::UIControlState::Normal);
    _button->setTitleColor(UIColor::blackColor(), UIKit::UIControlState::Normal);
    _button->setTitleFont(UIKit::UIFont::boldSystemFontOfSize(18));
    _button->setBackgroundColor(kButtonColor);
    _button->layer().cornerRadius = 10;
    std::weak_ptr<UIKit::UIViewController> weak = weak_from_this();
    _button->addTarget(UIKit::UIControlEvents::TouchUpInside, [weak] {
        if (auto self = strongSelf(weak)) self->closeReadDialog();
    });
    _read_dialog_view->addSubview(_button);
}

void ReadDialogGUI::createImageView() {
    const CGRect icon = getIconFrame(_read_dialog_view->frame());
    _border_view = std::make_shared<UIKit::UIView>(icon);
    _border_view->layer().cornerRadius = icon.width() / 2;
    _border_view->layer().borderWidth = 5;
    _border_view->layer().borderColor = kIdleBorderColor;

    _image_view = std::make_shared<UIKit::UIImageView>(
        CGRect(icon.x() + 20, icon.y() + 20, icon.width() - 40, icon.height() - 40));
    _image_view->setContentMode(UIKit::UIViewContentMode::ScaleAspectFit);
    _image_view->setImage(bundleImage(idleImageName(_read_type)));

    _read_dialog_view->addSubview(_image_view);
    _read_dialog_view->addSubview(_border_view);
}

void ReadDialogGUI::createDescriptionLabel() {
    const CGRect image = _image_view->frame();
    const CGRect button = _button->frame();
    const double top = image.maxY();
    _desc_label =
        std::make_shared<UIKit::UILabel>(CGRect(0, top, _read_dialog_view->frame().width(), button.y() - top));
    _desc_label->setTextColor(UIColor::blackColor());
    _desc_label->setTextAlignment(UIKit::NSTextAlignment::Center);
    _desc_label->setNumberOfLines(2);
    _desc_label->setText(_read_mode == ReadMode::Write ? "Please attach the card." : itemsDescription());
    _read_dialog_view->addSubview(_desc_label);
}

void ReadDialogGUI::showReadDialog() {
    createBlurEffectView();
    createMainView();
    createTitleLabel();
    createButton();
    createImageView();
    createDescriptionLabel();

    const CGRect f = _read_dialog_view->frame();
    _before_animation_y = f.y() + f.height() + 10;
    _read_dialog_view->setFrame(CGRect(f.x(), _before_animation_y, f.width(), f.height()));
    view()->addSubview(_read_dialog_view);
    auto panel = _read_dialog_view;
    UIKit::UIView::animateWithDuration(
        kSlideDuration, 0, UIKit::UIViewAnimationCurve::EaseOut, [panel, f] { panel->setFrame(f); }, nullptr);
}

void ReadDialogGUI::prepareMainDialogForRotation() {
    auto subviews = _read_dialog_view->subviews();
    for (const auto& sub : subviews) sub->removeFromSuperview();
    _read_dialog_view->removeFromSuperview();
}

void ReadDialogGUI::resetReadDialog() {
    _current_button_title = "Cancel";
    _scaned_items.clear();
    auto subviews = view()->subviews();
    for (const auto& sub : subviews) sub->removeFromSuperview();
}

// ---- platform events ----

void ReadDialogGUI::viewDidLoad() {
    UIViewController::viewDidLoad();
    std::weak_ptr<UIKit::UIViewController> weak = weak_from_this();
    // Delivered on the posting (main) thread, so a close it starts belongs to
    // the dialog on screen at that moment.
    _resign_observer = Dispatch::NotificationCenter::defaultCenter().addObserver(
        UIKit::UIApplicationWillResignActiveNotification, std::nullopt, [weak](const Dispatch::Notification&) {
            if (auto self = strongSelf(weak)) self->closeReadDialog();
        });
}

void ReadDialogGUI::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    resetReadDialog();
    showReadDialog();
}

void ReadDialogGUI::willAnimateRotation(UIKit::UIInterfaceOrientation, double) {
    prepareMainDialogForRotation();
    showReadDialog();
}

void ReadDialogGUI::beginPresentation(std::uint64_t generation) {
    _generation = generation;
    _open = true;
    _closing = false;
    cancelResetTimer();
    _scaned_items.clear();
    _current_button_title = "Cancel";
}

// ---- items and write results ----

std::string ReadDialogGUI::itemsDescription() const {
    return "Read mode: " + rawValue(_read_mode) + "\nItems read: " + std::to_string(_scaned_items.size());
}

void ReadDialogGUI::setDescription(const std::string& text) {
    if (_desc_label) _desc_label->setText(text);
}

void ReadDialogGUI::vibrate() { AudioToolbox::AudioServicesPlaySystemSound(AudioToolbox::kSystemSoundID_Vibrate); }

void ReadDialogGUI::showSuccessLook() {
    _image_view->setImage(bundleImage("read_success"));
    _border_view->layer().borderColor = kSuccessBorderColor;
}

void ReadDialogGUI::showIdleLook() {
    _image_view->setImage(bundleImage(idleImageName(_read_type)));
    _border_view->layer().borderColor = kIdleBorderColor;
}

void ReadDialogGUI::cancelResetTimer() {
    if (_reset_timer) _reset_timer->cancel();
    _reset_timer.reset();
}

void ReadDialogGUI::restartResetTimer() {
    cancelResetTimer();
    std::weak_ptr<UIKit::UIViewController> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    _reset_timer = Dispatch::RunLoop::main().scheduleTimer(kResetInterval, false, [weak, generation] {
        auto self = strongSelf(weak);
        if (self && self->_generation == generation && self->_open) self->resetDialog();
    });
}

void ReadDialogGUI::newScanedItem(const PayloadItem& item) {
    // A dialog that has handed over its items takes no more.
    if (!_open) return;
    if (_read_mode == ReadMode::Single && _reset_timer) return;
    if (_read_mode == ReadMode::Unique && _scaned_items.contains(item)) return;

    vibrate();
    _scaned_items.append(item);
    restartResetTimer();
    showSuccessLook();
    setDescription(itemsDescription());
    changeButtonTitleToDone();
}

void ReadDialogGUI::writeInProgress() {
    if (!_open) return;
    setDescription("Writing to the card...\nDo not remove card from RFID sensor!");
}

void ReadDialogGUI::writeDone(int error_code, const std::string& error_message) {
    if (!_open) return;
    vibrate();
    _scaned_items = {{{{"error_code", std::to_string(error_code)}, {"error_message", error_message}}}};
    restartResetTimer();
    if (error_code == 0) {
        showSuccessLook();
        setDescription("Writing was successful!");
        vibrate();
    } else {
        setDescription("Writing failed!");
    }
    changeButtonTitleToDone();
}

void ReadDialogGUI::resetDialog() {
    if (_read_mode == ReadMode::Single || _read_mode == ReadMode::Write) {
        closeReadDialog();
        return;
    }
    showIdleLook();
    cancelResetTimer();
}

void ReadDialogGUI::changeButtonTitleToDone() {
    _current_button_title = "Done";
    if (_button) _button->setTitle(_current_button_title, UIKit::UIControlState::Normal);
}

void ReadDialogGUI::closeReadDialog() {
    // The close belongs to the dialog shown now; one that is already closed
    // (or has not been shown) has nothing to close.
    if (!_open) return;
    std::weak_ptr<UIKit::UIViewController> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    Dispatch::Queue::main().async([weak, generation] {
        auto self = strongSelf(weak);
        if (!self || self->_generation != generation || !self->_open || self->_closing) return;
        self->_closing = true;
        auto panel = self->_read_dialog_view;
        const double y = self->_before_animation_y;
        UIKit::UIView::animateWithDuration(
            kSlideDuration, 0, UIKit::UIViewAnimationCurve::EaseOut,
            [panel, y] {
                CGRect f = panel->frame();
                f.origin.y = y;
                panel->setFrame(f);
            },
            [weak, generation](bool) {
                auto self = strongSelf(weak);
                if (!self || self->_generation != generation || !self->_open) return;
                self->_open = false;
                self->_closing = false;
                const Payload items = self->_scaned_items.payload();
                self->cancelResetTimer();
                self->dismissViewControllerAnimated(false, nullptr);
                ReadDialog::dialogDidClose(generation, items);
            });
    });
}
