/*
 * Implements the public operations as thin shells around the inner port steps. A framed operation
 * gives its worker a local error record, then copies that record to the caller's slot if there is
 * one, so workers can rely on a slot and an earlier error is overwritten even on success. Results
 * start at a neutral value that stands when the frame refuses the call. The frame holds the
 * library lock while the worker runs, so workers call inner steps or the port, not the public
 * operations.
 */
#include "Selvoran/Printers/SelvoranPrinterBase.h"

#include "Selvoran/Printers/PrnGenericCommands.h"

// commPort stays null here, so framed operations on such an object answer code 3.
SelvoranPrinterBase::SelvoranPrinterBase() { LibraryLock::installFresh(); }

SelvoranPrinterBase::SelvoranPrinterBase(std::shared_ptr<CommPort> port) : commPort(std::move(port)) {
    LibraryLock::installFresh();
}

// Runs as a worker, so the frame's refusals come first: without a port the caller sees code 3,
// with the lock held code 9, and 161 only when neither applies.
void SelvoranPrinterBase::notAvailable(SelvoranLibError* error) { SelvoranError::Create(error, 161); }

// ---- Port steps --------------------------------------------------------------

void SelvoranPrinterBase::innerClose(SelvoranLibError* error) {
    // Without a port this does nothing and leaves the slot as it was; the missing port is reported
    // by the frame, not by the inner steps.
    if (commPort) commPort->Close(error);
}

int SelvoranPrinterBase::innerGetPortType() { return commPort ? commPort->GetPortType() : 255; }

void SelvoranPrinterBase::innerClearReadBuffer(SelvoranLibError* error) {
    if (commPort) commPort->ClearReadBuffer(error);
}

SelvoranPrinter::Bytes SelvoranPrinterBase::innerReadData(SelvoranLibError* error) {
    return commPort ? commPort->ReadDataFromDevice(error) : Bytes();
}

bool SelvoranPrinterBase::innerWriteData(const Bytes& bytes, SelvoranLibError* error) {
    // False means either no port or a failed write, and only the port fills the slot. A worker
    // that calls this from the frame has the port check behind it.
    return commPort && commPort->WriteDataToDevice(bytes, error);
}

std::optional<SelvoranPrinter::Bytes> SelvoranPrinterBase::innerWriteDataForResponse(const Bytes& bytes,
                                                                                     int wantedLength,
                                                                                     SelvoranLibError* error) {
    // No port gives an empty optional, which is distinct from a response of zero bytes.
    if (!commPort) return std::nullopt;
    return commPort->WriteDataForResponse(bytes, wantedLength, error);
}

// ---- Framed operations -----------------------------------------------------------

bool SelvoranPrinterBase::Close(SelvoranLibError* error) {
    SelvoranLibError e;
    bool busy = false;
    // The frame answers false for two reasons. Without a port the code is 3, there is nothing to
    // close and Close still answers true; only code 9 means that the port was left open. An error
    // reported by the port's own close comes with a true frame and so never counts as busy.
    if (!frame(&e, [&](SelvoranLibError* s) { innerClose(s); })) {
        if (e.code == 9) {
            // Refused, not silently: the port stays open and the caller is
            // told why.
            SelvoranError::Create(&e, 9, "Another operation is in progress");
            busy = true;
        }
    }
    if (error) *error = e;
    return !busy;
}

// Takes no lock, so it answers while another operation is running.
int SelvoranPrinterBase::GetPortType() { return innerGetPortType(); }

bool SelvoranPrinterBase::IsPrinterOnline(SelvoranLibError* error) {
    SelvoranLibError e;
    bool online = false;
    // False can mean offline or refused; the caller tells them apart by the error slot.
    frame(&e, [&](SelvoranLibError* s) { online = innerIsPrinterOnline(s); });
    if (error) *error = e;
    return online;
}

int SelvoranPrinterBase::GetPrinterId(SelvoranLibError* error) {
    SelvoranLibError e;
    int id = 0;
    // commPort is used unchecked because the frame has already refused a null port.
    frame(&e, [&](SelvoranLibError* s) { id = commPort->GetPrinterId(s); });
    if (error) *error = e;
    return id;
}

std::string SelvoranPrinterBase::GetFirmwareVersion(SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { notAvailable(s); });
    if (error) *error = e;
    return "";
}

std::string SelvoranPrinterBase::GetAPIVersion() { return ""; }

std::optional<SelvoranPrinter::Bytes> SelvoranPrinterBase::GetPrinterFullStatusBuffer(SelvoranLibError* error) {
    SelvoranLibError e;
    std::optional<Bytes> bytes;
    // The optional stays empty when the frame refuses, so a missing buffer is not mistaken for an
    // empty one.
    frame(&e, [&](SelvoranLibError* s) { bytes = innerGetPrinterFullStatusBuffer(s); });
    if (error) *error = e;
    return bytes;
}

std::optional<PrinterStatus> SelvoranPrinterBase::GetPrinterFullStatus(SelvoranLibError* error) {
    SelvoranLibError e;
    std::optional<PrinterStatus> status;
    frame(&e, [&](SelvoranLibError* s) { status = innerGetPrinterFullStatus(s); });
    if (error) *error = e;
    return status;
}

// The port's time-outs are read and set without the frame: they need a port,
// not the library lock.
int SelvoranPrinterBase::portTimeout(int (CommPort::*get)() const, SelvoranLibError* error) const {
    // There is no local record here: the caller's slot is emptied and filled directly.
    SelvoranError::Init(error);
    if (!commPort) {
        SelvoranError::Create(error, 3, "Printer Not Connected");
        // Zero is also the answer on failure, so a caller that must know reads the slot.
        return 0;
    }
    // Unary * binds tighter than .*, so the port is dereferenced first and the member function is
    // then called on it. Both getters share this one check through the pointer they pass in.
    return (*commPort.*get)();
}

void SelvoranPrinterBase::setPortTimeout(void (CommPort::*set)(int), int ms, SelvoranLibError* error) {
    SelvoranError::Init(error);
    if (!commPort) {
        SelvoranError::Create(error, 3, "Printer Not Connected");
        return;
    }
    // Checked after the port, so -1 without a port reports code 3, not 2. Zero is let through to
    // the port.
    if (ms < 0) {
        SelvoranError::Create(error, 2);
        return;
    }
    (*commPort.*set)(ms);
}

int SelvoranPrinterBase::GetReadTimeout(SelvoranLibError* error) {
    return portTimeout(&CommPort::GetReadTimeout, error);
}

void SelvoranPrinterBase::SetReadTimeout(int ms, SelvoranLibError* error) {
    setPortTimeout(&CommPort::SetReadTimeout, ms, error);
}

int SelvoranPrinterBase::GetWriteTimeout(SelvoranLibError* error) {
    return portTimeout(&CommPort::GetWriteTimeout, error);
}

void SelvoranPrinterBase::SetWriteTimeout(int ms, SelvoranLibError* error) {
    setPortTimeout(&CommPort::SetWriteTimeout, ms, error);
}

void SelvoranPrinterBase::ClearReadBuffer(SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { innerClearReadBuffer(s); });
    if (error) *error = e;
}

SelvoranPrinter::Bytes SelvoranPrinterBase::ReadData(SelvoranLibError* error) {
    SelvoranLibError e;
    Bytes bytes;
    frame(&e, [&](SelvoranLibError* s) { bytes = innerReadData(s); });
    if (error) *error = e;
    return bytes;
}

void SelvoranPrinterBase::WriteData(const Bytes& bytes, SelvoranLibError* error) {
    SelvoranLibError e;
    // The worker's true or false is dropped; a failed write reaches the caller through the slot.
    frame(&e, [&](SelvoranLibError* s) { innerWriteData(bytes, s); });
    if (error) *error = e;
}

void SelvoranPrinterBase::Feed(int, SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { notAvailable(s); });
    if (error) *error = e;
}

void SelvoranPrinterBase::Cut(int, SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { notAvailable(s); });
    if (error) *error = e;
}

void SelvoranPrinterBase::Eject(int, SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { notAvailable(s); });
    if (error) *error = e;
}

void SelvoranPrinterBase::Present(int, SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { notAvailable(s); });
    if (error) *error = e;
}

// ---- Images and barcodes --------------------------------------------------------

void SelvoranPrinterBase::PrintImage(const Image& image, SelvoranLibError* error) {
    // Takes no frame of its own, because the longer overload does. Framing both would try the lock
    // while it is held and end in code 9.
    PrintImage(image, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_TO_FIT, 0, error);
}

void SelvoranPrinterBase::PrintBarcodeText(const std::string& text, BarcodeType type, BarcodeHriType hri,
                                           BarcodeJustification justification, int barWidth, int height,
                                           SelvoranLibError* error) {
    // The bytes go over unchanged, with no conversion between character sets: "A1" becomes 41 31,
    // and a UTF-8 letter of two bytes becomes two data bytes. The length comes from the string, so
    // a zero byte inside the text does not end it.
    const Bytes data(text.begin(), text.end());
    PrintBarcodeData(data, type, hri, justification, barWidth, height, error);
}

void SelvoranPrinterBase::PrintBarcode2DText(const std::string& text, Barcode2DType type,
                                             BarcodeJustification justification, int width, SelvoranLibError* error) {
    // Copied byte for byte as for the 1D codes; the frame is taken in PrintBarcode2DData.
    const Bytes data(text.begin(), text.end());
    PrintBarcode2DData(data, type, justification, width, error);
}
