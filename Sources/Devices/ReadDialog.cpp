#include "Sources/Devices/ReadDialog.h"

#include <mutex>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/ReadDialogGUI.h"

namespace {

constexpr const char* kNibName = "ReadDialogGUI";

struct State {
    std::mutex m;
    // The dialog being shown (or last shown): its number, the semaphore its
    // present() waits on and whether it has closed.
    std::uint64_t generation = 0;
    std::shared_ptr<Dispatch::Semaphore> semaphore;
    bool closed = true;
    Payload result;
    std::atomic<bool> dialogOpened{false};
    // One present() at a time.
    Dispatch::Semaphore turn{1};
    // Main thread only: the window that hosts the dialog while it is shown.
    std::shared_ptr<UIKit::UIWindow> window;
};

State& state() {
    static State* s = new State;
    return *s;
}

void hideWindow(State& s) {
    if (!s.window) return;
    s.window->setHidden(true);
    s.window.reset();
}

// On the main queue: put the dialog of `generation` on screen.
void showDialog(std::uint64_t generation, ReadMode read_mode, ReadType read_type) {
    State& s = state();
    {
        std::lock_guard<std::mutex> g(s.m);
        if (generation != s.generation || s.closed) return;
    }
    auto dialog = ReadDialog::readDialog();
    // A dialog left on screen by a present() that stopped waiting.
    if (dialog->presentingViewController()) dialog->dismissViewControllerAnimated(false, nullptr);
    hideWindow(s);

    auto window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::mainScreen().bounds());
    window->setRootViewController(std::make_shared<UIKit::UIViewController>());
    window->setWindowLevel(UIKit::UIWindowLevelStatusBar + 1.0);
    window->makeKeyAndVisible();
    s.window = window;

    dialog->set_read_mode(read_mode);
    dialog->set_read_type(read_type);
    dialog->beginPresentation(generation);
    dialog->view()->setBackgroundColor(UIKit::UIColor::clearColor());
    window->rootViewController()->presentViewController(dialog, false, [] {});
}

}  // namespace

ReadDialog::Outcome ReadDialog::present(ReadMode read_mode, ReadType read_type) {
    const int unknownError = PluginErrorsTable::Code(PluginErrors::kUnknownError);
    if (Dispatch::isMainThread()) return {unknownError, "The read dialog cannot be shown from the main thread", {}};

    State& s = state();
    if (!s.turn.wait()) return {unknownError, "Another read dialog did not close", {}};

    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> g(s.m);
        generation = ++s.generation;
        s.semaphore = semaphore;
        s.closed = false;
    }
    // Open before the presentation is queued, so no event that arrives once
    // the dialog is on screen can find the flag still down.
    s.dialogOpened = true;
    Dispatch::Queue::main().async([generation, read_mode, read_type] { showDialog(generation, read_mode, read_type); });
    const bool closed = semaphore->wait();
    s.dialogOpened = false;

    Outcome outcome;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (closed) {
            outcome.items = s.result;
        } else {
            // Only a test's real-time guard ends the wait this way; the
            // dialog's late close is then ignored.
            s.closed = true;
            outcome = {unknownError, "The read dialog did not close", {}};
        }
    }
    s.turn.signal();
    return outcome;
}

void ReadDialog::writeInProgress() {
    if (state().dialogOpened) readDialog()->writeInProgress();
}

void ReadDialog::writeDone(int error_code, const std::string& error_message) {
    if (state().dialogOpened) readDialog()->writeDone(error_code, error_message);
}

void ReadDialog::newItemScaned(const PayloadItem& item) {
    if (state().dialogOpened) readDialog()->newScanedItem(item);
}

bool ReadDialog::dialogOpened() { return state().dialogOpened; }

Payload ReadDialog::result() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.result;
}

std::shared_ptr<Foundation::NSBundle> ReadDialog::bundle() {
    static const std::shared_ptr<Foundation::NSBundle> found =
        Foundation::NSBundle::bundleWithIdentifier(kPluginBundleIdentifier);
    return found;
}

std::shared_ptr<ReadDialogGUI> ReadDialog::readDialog() {
    // Kept for the life of the process (never destroyed, so its observer
    // outlives every notification).
    static auto* dialog = new std::shared_ptr<ReadDialogGUI>([] {
        auto b = bundle();
        std::optional<std::string> nib;
        if (b && b->pathForResource(kNibName, "nib.json")) nib = kNibName;
        return std::make_shared<ReadDialogGUI>(nib, b);
    }());
    return *dialog;
}

void ReadDialog::dialogDidClose(std::uint64_t generation, const Payload& items) {
    State& s = state();
    std::shared_ptr<Dispatch::Semaphore> semaphore;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (generation != s.generation || s.closed) return;
        s.closed = true;
        s.result = items;
        semaphore = s.semaphore;
    }
    hideWindow(s);
    semaphore->signal();
}
