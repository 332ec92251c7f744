#pragma once
// The device for one Selvoran receipt printer, named by the accessory's
// serial number. It opens the printer through the printer library
// (Selvoran facade, SelvoranPrinter object), answers its status, prints text
// with the device's font and keeps the font, image and barcode settings,
// which survive a drop and the automatic reconnect.
//
// Threads: operations come from the host's calling thread. Every library
// call that opens the printer, reads its status or prints runs on the main
// queue while the calling thread waits; called on the main thread (the
// reconnect timer) it runs inline. The accessory's disconnect notice and the
// reconnect timer run on the main thread. The printer object and the timer
// are guarded by one lock, never held while the library is called.
//
// After a drop of the accessory the device reconnects every 0.5 s until a
// connect succeeds; a disconnect made by a script stops that. A call that
// comes while such a reconnect is opening the printer waits for it.
//
// Pictures print with the image settings (scaling, alignment, width) and
// barcodes with the barcode settings (alignment, text position, 1D bar width,
// 2D width, height); the settings need no printer, except the two widths,
// which are checked against the page.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Graphics/ImageTypes.h"
#include "Selvoran/Other/Selvoran.h"
#include "Selvoran/Text/PrinterFont.h"
#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"

class SelvoranPrinterDevice : public Device,
                              public EA::EAAccessoryDelegate,
                              public std::enable_shared_from_this<SelvoranPrinterDevice> {
public:
    static constexpr Dispatch::Duration kReconnectPeriod = std::chrono::milliseconds(500);

    // A new printer device, not connected, with a new facade, the default
    // font and the default image and barcode settings; opens nothing.
    static std::shared_ptr<SelvoranPrinterDevice> init(const std::string& name, DeviceType device_type);
    // The kind the device manager knows printers by.
    static DeviceKind deviceKind();
    // (0, the serial numbers of the attached printer accessories that no
    // registered device answers for, joined by "\r"); (0, "") when none.
    static Result getAvailableDevices();

    SelvoranPrinterDevice(std::string name, DeviceType device_type);
    ~SelvoranPrinterDevice() override;

    Result connect() override;
    Result disconnect() override;
    Result getStatus() override;
    Result printText(const std::string& text, bool buffer_only) override;
    Result printCode(const std::string& code, const std::string& code_type) override;
    Result printImage(const ImagePtr& image) override;

    Result getFontType() override;
    Result getFontSize() override;
    Result getFontWidth() override;
    Result getFontHeight() override;
    Result getFontAlignment() override;
    Result getFontBold() override;
    Result getFontItalic() override;
    Result getFontUnderline() override;
    Result setFontType(const std::string& type) override;
    Result setFontSize(const Number& size) override;
    Result setFontWidth(const Number& width) override;
    Result setFontHeight(const Number& height) override;
    Result setFontAlignment(const std::string& alignment) override;
    Result setFontBold(bool bold) override;
    Result setFontItalic(bool italic) override;
    Result setFontUnderline(bool underline) override;
    Result setFontReset() override;

    Result getImageAlignment() override;
    Result getImageScaling() override;
    Result getImageWidth() override;
    Result setImageScaling(const std::string& scaling) override;
    Result setImageWidth(const Number& width) override;
    Result setImageAlignment(const std::string& alignment) override;
    Result setImageSettingsReset() override;

    Result getBarcode1dWidth() override;
    Result getBarcode2dWidth() override;
    Result getBarcodeHeight() override;
    Result getBarcodeHri() override;
    Result getBarcodeAlignment() override;
    Result setBarcode1dWidth(const Number& width) override;
    Result setBarcode2dWidth(const Number& width) override;
    Result setBarcodeHeight(const Number& height) override;
    Result setBarcodeHri(const std::string& hri) override;
    Result setBarcodeAlignment(const std::string& alignment) override;
    Result setBarcodeSettingsReset() override;

    // The Code 128 code set last selected while symbol data is built.
    const std::optional<std::string>& currentCode128Set() const { return _current_code128_set; }

    // The accessory's delegate: a drop of this device's printer closes the
    // connection and starts the reconnect timer.
    void accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) override;
    // Target of the reconnect timer: one connect attempt, its answer dropped.
    void reconnecting();

    // The first accessory in `devices` whose serial number is `name`
    // (exact), or none.
    static std::shared_ptr<EA::EAAccessory> findDevice(const std::string& name,
                                                       const std::vector<std::shared_ptr<EA::EAAccessory>>& devices);

    // How a library error becomes the text of an answer: its description
    // as it is, or (error text) the description, else the failure reason,
    // else "Error description is not available".
    static std::string plainDescription(const SelvoranLibError& error);
    static std::string errorText(const SelvoranLibError& error);

    // Inspection (tests, diagnostics).
    std::shared_ptr<SelvoranPrinter> printer() const;
    bool reconnectTimerRunning() const;
    const PrinterFont& font() const { return _font; }

private:
    // Runs `work` on the main thread and waits for it (inline when called
    // there). Nothing when the wait was ended without an answer (only the
    // tests' real-time guard does that).
    template <class F>
    static auto onMainThread(F work) -> std::optional<decltype(work())>;

    // Closes the printer object, drops it and stops the reconnect timer;
    // (-80, the library's reason) when the library refuses to close now.
    Result closeConnection();
    // The steps of connect() once it holds the one open.
    Result openPrinter();
    void forgetPrinter();
    void replaceReconnectTimer(Dispatch::Timer timer);
    // Shared steps of the width and height setters.
    Result setFontDimension(const Number& value, void (PrinterFont::*setter)(int, SelvoranLibError*));
    // The widths checked against the page: (-80, `tooWide`) above it.
    Result setWidthWithinPage(const Number& width, long long& field, const char* tooWide);
    // The print gate: the status answer when it stops printing, else none.
    std::optional<Result> printGate();
    // The three barcode paths.
    Result printEasy1dCode(const std::string& text, BarcodeType type);
    Result print2DBarcode(const std::string& code, Barcode2DType code_type);
    Result print128Barcode(const std::string& text, BarcodeType type);
    // Runs a library print call on the main queue; (0, "0") or (-80, its
    // error text).
    Result handOff(std::function<void(SelvoranPrinter&, SelvoranLibError*)> call);

    mutable std::mutex _lock;  // _printer and _reconnect_timer
    std::shared_ptr<SelvoranPrinter> _printer;
    Selvoran _printer_api;
    PrinterFont _font;
    // Image and barcode settings, used by image and barcode printing.
    ImageScale _image_scaling = IMAGE_SCALE_NONE;
    ImageJustification _image_alignment = IMAGE_ALIGN_TO_CENTER;
    long long _image_width = 100;
    BarcodeJustification _barcode_alignment = BARCODE_ALIGN_TO_CENTER;
    BarcodeHriType _barcode_hri = BARCODE_HRI_BOTTOM;
    long long _barcode_1d_width = 3;
    long long _barcode_2d_width = 100;
    long long _barcode_height = 100;
    std::optional<std::string> _current_code128_set;
    Dispatch::Timer _reconnect_timer;
    // A printer is being opened (the library runs the main run loop while
    // it opens, so a timer tick or another connect could start meanwhile),
    // and the calls from other threads waiting for that open to end.
    std::atomic<bool> _opening{false};
    std::vector<std::shared_ptr<Dispatch::Semaphore>> _open_waiters;
};

template <class F>
auto SelvoranPrinterDevice::onMainThread(F work) -> std::optional<decltype(work())> {
    using R = decltype(work());
    if (Dispatch::isMainThread()) return work();
    // The block owns what it writes, so a wait that ends early leaves it
    // nothing dangling.
    auto answer = std::make_shared<std::optional<R>>();
    auto done = std::make_shared<Dispatch::Semaphore>(0);
    Dispatch::Queue::main().async([answer, done, work = std::move(work)]() mutable {
        *answer = work();
        done->signal();
    });
    if (!done->wait()) return std::nullopt;
    return std::move(*answer);
}
