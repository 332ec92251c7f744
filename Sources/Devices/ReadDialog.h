#pragma once
// The modal read dialog, seen from the device that reads.
//
// A read (or a card write) calls present() on the host's calling thread. It
// shows the dialog on the main queue and blocks until the dialog closes:
// when the user presses its button, when the application resigns active, or
// by the dialog's own rules (1 s after the first item in Single, 1 s after
// the write result in Write). It then answers the dialog's items:
//
//   Single    the first accepted item alone (later ones are ignored), or
//             nothing when the user closed the dialog first
//   Multiple  every item in arrival order
//   Unique    as Multiple, without items already collected (their JSON,
//             blanks removed, already contained in the list's)
//   Write     one item with one dictionary {"error_code": decimal text,
//             "error_message": text} from the last writeDone(), or nothing
//             when the user closed the dialog before any write result
//   Last, None  every item (a device answers Last without a dialog)
//
// While the dialog is open, the device feeds it on the main thread:
// newItemScaned() for every barcode, stripe or card that belongs to the
// pending read, writeInProgress() when a card to write was found and
// writeDone() with the write's result pair. These do nothing while no dialog
// is open.
//
// One dialog at a time: a second present() from another thread waits until
// the first dialog has closed, then shows its own. Each dialog collects only
// what arrives while it is shown, and only its own close ends its present().
//
// present() must not run on the main thread (the dialog is shown there);
// called there it answers at once with -80 and a message.
//
// The dialog's nib "ReadDialogGUI" and its images come from the plug-in's
// bundle, kPluginBundleIdentifier (the Resources folder); without that
// bundle the dialog still works, with a plain root view and no icons.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Sources/Common/Utilities.h"
#include "Sources/Devices/DeviceOptions.h"

namespace Foundation {
class NSBundle;
}
class ReadDialogGUI;

inline constexpr const char* kPluginBundleIdentifier = "com.orvitane.plugin";

class ReadDialog {
public:
    // What present() answers: code 0 with the dialog's items, or a non-zero
    // code and a message (no dialog was shown or it did not close).
    struct Outcome {
        int code = 0;
        std::string message;
        Payload items;
    };

    // Host's calling thread; blocks until the dialog has closed.
    static Outcome present(ReadMode read_mode, ReadType read_type);

    // Main thread.
    static void writeInProgress();
    static void writeDone(int error_code, const std::string& error_message);
    static void newItemScaned(const PayloadItem& item);

    // Whether a present() is waiting for its dialog.
    static bool dialogOpened();
    // The items of the most recently closed dialog.
    static Payload result();

    // Used by the dialog view.
    static std::shared_ptr<Foundation::NSBundle> bundle();
    static std::shared_ptr<ReadDialogGUI> readDialog();  // main thread
    // The dialog shown for `generation` has closed with these items: publish
    // them and wake its present(). A close of any other dialog is ignored.
    static void dialogDidClose(std::uint64_t generation, const Payload& items);

private:
    ReadDialog() = default;
};
