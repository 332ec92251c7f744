#pragma once
// The read dialog's view controller: a dark blur over the screen and a white
// panel near its bottom edge with a title, a round icon, a two-line
// description and one button. While open it collects read items by the
// rules of its read mode, or shows a card write's progress and result; every
// accepted item or write result vibrates, shows the success icon and starts
// a 1 s timer. It closes on its button, when the application resigns
// active, and when that timer fires in the modes Single and Write; then it
// hands its items to ReadDialog.
//
// Everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIVisualEffectView.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Devices/DeviceOptions.h"

class ReadDialogGUI : public UIKit::UIViewController {
public:
    ReadDialogGUI(std::optional<std::string> nibName, std::shared_ptr<Foundation::NSBundle> bundle);
    ~ReadDialogGUI() override;

    ReadType read_type() const { return _read_type; }
    void set_read_type(ReadType type) { _read_type = type; }
    ReadMode read_mode() const { return _read_mode; }
    void set_read_mode(ReadMode mode) { _read_mode = mode; }
    const std::string& current_button_title() const { return _current_button_title; }
    void set_current_button_title(const std::string& title) { _current_button_title = title; }

    // Builds the panel for the current screen and slides it in.
    void showReadDialog();
    // "Cancel", no items, nothing on the dialog's view.
    void resetReadDialog();

    // Frames inside the panel, from the panel's frame.
    UIKit::CGRect getIconFrame(const UIKit::CGRect& dialog_frame) const;
    UIKit::CGRect getTitleFrame(const UIKit::CGRect& dialog_frame) const;
    UIKit::CGRect getButtonFrame(const UIKit::CGRect& dialog_frame) const;
    // The panel's frame on screen, from the screen's bounds and the device's
    // physical orientation.
    UIKit::CGRect getMainDialogFrame() const;

    void writeInProgress();
    void writeDone(int error_code, const std::string& error_message);
    void newScanedItem(const PayloadItem& item);
    // The 1 s timer's handler.
    void resetDialog();
    void changeButtonTitleToDone();
    void closeReadDialog();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotation(UIKit::UIInterfaceOrientation to, double duration) override;

    // ReadDialog is about to show dialog number `generation`: it starts with
    // no items, no timer and "Cancel", and only its own close, timer and
    // events count from now on.
    void beginPresentation(std::uint64_t generation);

    // What the dialog holds, for inspection.
    const Payload& scaned_items() const { return _scaned_items.payload(); }
    bool hasResetTimer() const { return _reset_timer.has_value(); }
    double before_animation_y() const { return _before_animation_y; }
    std::shared_ptr<UIKit::UIView> read_dialog_view() const { return _read_dialog_view; }
    std::shared_ptr<UIKit::UIButton> button() const { return _button; }
    std::shared_ptr<UIKit::UIView> border_view() const { return _border_view; }
    std::shared_ptr<UIKit::UIImageView> image_view() const { return _image_view; }
    std::shared_ptr<UIKit::UILabel> desc_label() const { return _desc_label; }
    std::shared_ptr<UIKit::UIVisualEffectView> blur_effect_view() const { return _blur_effect_view; }

private:
    void createBlurEffectView();
    void createMainView();
    void createTitleLabel();
    void createButton();
    void createImageView();
    void createDescriptionLabel();
    void prepareMainDialogForRotation();

    void showSuccessLook();
    void showIdleLook();
    void setDescription(const std::string& text);
    std::string itemsDescription() const;
    void restartResetTimer();
    void cancelResetTimer();
    void vibrate();

    ReadType _read_type = ReadType::RFID;
    ReadMode _read_mode = ReadMode::None;
    std::string _current_button_title = "Cancel";
    std::shared_ptr<UIKit::UIVisualEffectView> _blur_effect_view;
    std::shared_ptr<UIKit::UIView> _read_dialog_view;
    std::shared_ptr<UIKit::UIButton> _button;
    std::shared_ptr<UIKit::UIView> _border_view;
    std::shared_ptr<UIKit::UIImageView> _image_view;
    std::shared_ptr<UIKit::UILabel> _desc_label;
    std::optional<Dispatch::Timer> _reset_timer;
    double _before_animation_y = 0;
    CollectedItems _scaned_items;

    // The dialog being shown, whether it is open (from beginPresentation to
    // the end of its close) and whether its close has begun.
    std::uint64_t _generation = 0;
    bool _open = false;
    bool _closing = false;
    std::optional<Dispatch::NotificationCenter::Token> _resign_observer;
};
