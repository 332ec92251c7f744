#pragma once
// The printer object: model data (name, width, resolution, code pages), the
// port, and the frame every public operation runs in:
//   1. the error slot is emptied;
//   2. no port: code 3 "Printer Not Connected";
//   3. the library lock is tried without waiting; held: code 9 (nothing is
//      sent);
//   4. the worker runs (the LF variants add 0A when it reported nothing);
//   5. the lock is released.
// GetPageWidth, GetPrinterName and GetPortType run without the frame.
//
// Calls that talk to the printer wait by running the calling thread's run
// loop, so they are made on the main thread. Close may come from any thread.
//
// Text: the worker refuses, before anything is sent, a text holding a
// control character the printer would take as a command (code 2), then
// checks the port and the printer's status; it sends the attribute block,
// the text bytes and a closing default-font block, and stops at the first
// write that fails (that failure is what the caller sees).
//
// Images and barcodes: each worker checks the port and the printer's status,
// sends its raster pages (a failed write stops them and is reported) and
// waits until the printer no longer reports spooling or paper rolling, at
// most 60 s; a printer that never does is reported (code 4). The image call
// then feeds a line. Firmware version, feed, cut, eject and present report
// code 161 ("This printer do not support this API function").
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Other/PrinterFeatures.h"
#include "Selvoran/Printers/LibraryLock.h"
#include "Selvoran/Printers/SelvoranPrinter.h"

class SelvoranPrinterBase : public SelvoranPrinter {
public:
    SelvoranPrinterBase();                                         // no port
    explicit SelvoranPrinterBase(std::shared_ptr<CommPort> port);  // with the port attached

    bool Close(SelvoranLibError* error) override;
    int GetPortType() override;
    bool IsPrinterOnline(SelvoranLibError* error) override;
    int GetPrinterId(SelvoranLibError* error) override;
    std::string GetFirmwareVersion(SelvoranLibError* error) override;
    std::string GetAPIVersion() override;
    std::optional<Bytes> GetPrinterFullStatusBuffer(SelvoranLibError* error) override;
    std::optional<PrinterStatus> GetPrinterFullStatus(SelvoranLibError* error) override;
    std::string GetPrinterName() override { return PRINTER_NAME; }
    int GetPageWidth() override { return PAPER_WIDTH; }
    int GetReadTimeout(SelvoranLibError* error) override;
    void SetReadTimeout(int ms, SelvoranLibError* error) override;
    int GetWriteTimeout(SelvoranLibError* error) override;
    void SetWriteTimeout(int ms, SelvoranLibError* error) override;
    void ClearReadBuffer(SelvoranLibError* error) override;
    Bytes ReadData(SelvoranLibError* error) override;
    void WriteData(const Bytes& bytes, SelvoranLibError* error) override;
    void Feed(int lines, SelvoranLibError* error) override;
    void Cut(int mode, SelvoranLibError* error) override;
    void Eject(int mode, SelvoranLibError* error) override;
    void Present(int dots, SelvoranLibError* error) override;
    void PrintText(const std::string& text, int start, int length, const PrinterFont& font,
                   SelvoranLibError* error) override;
    void PrintTextLF(const std::string& text, int start, int length, const PrinterFont& font,
                     SelvoranLibError* error) override;
    void PrintText(const std::string& text, const PrinterFont& font, SelvoranLibError* error) override;
    void PrintTextLF(const std::string& text, const PrinterFont& font, SelvoranLibError* error) override;
    void PrintTextArrayLF(const std::vector<std::string>& lines, const PrinterFont& font,
                          SelvoranLibError* error) override;
    void PrintText(const std::string& text, SelvoranLibError* error) override;
    void PrintTextLF(const std::string& text, SelvoranLibError* error) override;
    void PrintTextArrayLF(const std::vector<std::string>& lines, SelvoranLibError* error) override;
    void PrintImage(const Image& image, ImageJustification justification, ImageScale scale, int width,
                    SelvoranLibError* error) override;
    void PrintImage(const Image& image, SelvoranLibError* error) override;
    void PrintBarcodeText(const std::string& text, BarcodeType type, BarcodeHriType hri,
                          BarcodeJustification justification, int barWidth, int height,
                          SelvoranLibError* error) override;
    void PrintBarcodeData(const Bytes& data, BarcodeType type, BarcodeHriType hri, BarcodeJustification justification,
                          int barWidth, int height, SelvoranLibError* error) override;
    void PrintBarcode2DText(const std::string& text, Barcode2DType type, BarcodeJustification justification, int width,
                            SelvoranLibError* error) override;
    void PrintBarcode2DData(const Bytes& data, Barcode2DType type, BarcodeJustification justification, int width,
                            SelvoranLibError* error) override;

    // Model data.
    int GetResolution() const { return PRINTER_RESOLUTION; }
    bool GetAddPageWidth() const { return PRINT_ADD_PAGE_WIDTH; }
    bool GetFeaturesAvailable() const { return GETFEATURES_AVAILABLE; }
    int GetCompressionType() const { return PRINTER_COMPRESSIONTYPE; }
    const std::vector<std::uint8_t>& GetCodePageTypes() const { return TAB_CODEPAGE_TYPE; }
    const std::vector<std::uint8_t>& GetCodePageCommands() const { return TAB_CODEPAGE_CMD; }
    const std::optional<PrinterFeatures>& GetPrinterFeatures() const { return printerFeatures; }
    const std::shared_ptr<CommPort>& GetCommPort() const { return commPort; }
    const PrinterFont& GetCurrentFont() const { return currentFont; }

    // Inner steps, run by workers that already hold the library lock.
    void innerClose(SelvoranLibError* error);
    int innerGetPortType();
    void innerClearReadBuffer(SelvoranLibError* error);
    Bytes innerReadData(SelvoranLibError* error);
    bool innerWriteData(const Bytes& bytes, SelvoranLibError* error);
    std::optional<Bytes> innerWriteDataForResponse(const Bytes& bytes, int wantedLength, SelvoranLibError* error);
    bool innerIsPrinterOnline(SelvoranLibError* error);
    std::optional<Bytes> innerGetPrinterFullStatusBuffer(SelvoranLibError* error);
    std::optional<PrinterStatus> innerGetPrinterFullStatus(SelvoranLibError* error);
    std::optional<PrinterFeatures> innerGetPrinterFeatures(SelvoranLibError* error);
    // The text worker: `font` may be null (code 5); `check` turns the
    // validation on.
    void innerPrintText(const std::string& text, int start, int length, const PrinterFont* font, int width, bool check,
                        SelvoranLibError* error);

    // The port is open and the printer answers a status request (else code
    // 3 or 4).
    bool innerReadyToPrint(SelvoranLibError* error);
    // The workers of pictures and barcodes; true when they printed.
    bool innerPrintImage(const Image& image, ImageJustification justification, ImageScale scale, int width,
                         int compression, int pageWidth, bool addPageWidth, SelvoranLibError* error);
    bool innerPrintBarcode(const Bytes& data, BarcodeType type, BarcodeHriType hri, BarcodeJustification justification,
                           int barWidth, int height, SelvoranLibError* error);
    bool innerPrintBarcode2D(const Bytes& data, Barcode2DType type, BarcodeJustification justification, int width,
                             SelvoranLibError* error);
    // Waits (after a 0.3 s pause when asked) until the printer reports
    // neither spooling nor paper rolling, asking every 0.1 s; after
    // CONST_TIMEOUTENDPRINT it gives up with code 4.
    bool innerWaitEndOfPrint(bool pause, SelvoranLibError* error);
    static constexpr int CONST_TIMEOUTENDPRINT = 60000;  // ms

    // Reads the feature flags (models that may ask) or sets the default
    // record; takes the library lock itself.
    void InitPrinterFeatures();

protected:
    // Runs `worker` inside the frame; false when the frame refused the call.
    template <class Worker>
    bool frame(SelvoranLibError* error, Worker&& worker);
    // A worker for work this version does not do.
    static void notAvailable(SelvoranLibError* error);
    int portTimeout(int (CommPort::*get)() const, SelvoranLibError* error) const;
    void setPortTimeout(void (CommPort::*set)(int), int ms, SelvoranLibError* error);

    std::string PRINTER_NAME;
    int PAPER_WIDTH = 0;
    int PRINTER_RESOLUTION = 0;
    bool PRINT_ADD_PAGE_WIDTH = false;
    bool GETFEATURES_AVAILABLE = false;
    int PRINTER_COMPRESSIONTYPE = 0;
    std::vector<std::uint8_t> TAB_CODEPAGE_TYPE;
    std::vector<std::uint8_t> TAB_CODEPAGE_CMD;
    std::optional<PrinterFeatures> printerFeatures;
    std::shared_ptr<CommPort> commPort;
    PrinterFont currentFont;
};

template <class Worker>
bool SelvoranPrinterBase::frame(SelvoranLibError* error, Worker&& worker) {
    SelvoranError::Init(error);
    if (!commPort) {
        SelvoranError::Create(error, 3, "Printer Not Connected");
        return false;
    }
    const std::shared_ptr<LibraryLock> lock = LibraryLock::current();
    if (!lock->tryLock()) {
        SelvoranError::Create(error, 9);
        return false;
    }
    struct Release {
        LibraryLock& lock;
        ~Release() { lock.unlock(); }
    } release{*lock};
    worker(error);
    return true;
}
