#pragma once
// The library's handle on one recognised printer, as Selvoran's
// GetPrinterDriverBT() hands it out. The abstract class does nothing: it
// answers 255 from GetPortType, "" from the name and version texts and zero,
// false or nothing elsewhere. SelvoranPrinterBase is the implementation.
//
// Every operation that can fail takes an optional error slot as its last
// argument (see SelvoranError.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Graphics/ImageTypes.h"
#include "Selvoran/Other/PrinterStatus.h"
#include "Selvoran/Other/SelvoranError.h"
#include "Selvoran/Text/PrinterFont.h"

class SelvoranPrinter {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Image = std::shared_ptr<const UIKit::UIImage>;

    virtual ~SelvoranPrinter() = default;

    // Answers false only when the port could not be closed because another
    // library operation is running (code 9, the slot says so); true
    // otherwise, with the port's own report in the slot (code 3 when it was
    // closed already).
    virtual bool Close(SelvoranLibError* /*error*/) { return false; }
    virtual int GetPortType() { return 255; }
    virtual bool IsPrinterOnline(SelvoranLibError* /*error*/) { return false; }
    virtual int GetPrinterId(SelvoranLibError* /*error*/) { return 0; }
    virtual std::string GetFirmwareVersion(SelvoranLibError* /*error*/) { return ""; }
    virtual std::string GetAPIVersion() { return ""; }
    virtual std::optional<Bytes> GetPrinterFullStatusBuffer(SelvoranLibError* /*error*/) { return std::nullopt; }
    virtual std::optional<PrinterStatus> GetPrinterFullStatus(SelvoranLibError* /*error*/) { return std::nullopt; }
    virtual std::string GetPrinterName() { return ""; }
    virtual int GetPageWidth() { return 0; }
    virtual int GetReadTimeout(SelvoranLibError* /*error*/) { return 0; }
    virtual void SetReadTimeout(int /*ms*/, SelvoranLibError* /*error*/) {}
    virtual int GetWriteTimeout(SelvoranLibError* /*error*/) { return 0; }
    virtual void SetWriteTimeout(int /*ms*/, SelvoranLibError* /*error*/) {}
    virtual void ClearReadBuffer(SelvoranLibError* /*error*/) {}
    virtual Bytes ReadData(SelvoranLibError* /*error*/) { return {}; }
    virtual void WriteData(const Bytes& /*bytes*/, SelvoranLibError* /*error*/) {}
    virtual void Feed(int /*lines*/, SelvoranLibError* /*error*/) {}
    virtual void Cut(int /*mode*/, SelvoranLibError* /*error*/) {}
    virtual void Eject(int /*mode*/, SelvoranLibError* /*error*/) {}
    virtual void Present(int /*dots*/, SelvoranLibError* /*error*/) {}
    // start: left margin in dots; length: printing-area width in dots, -1
    // for the rest of the line.
    virtual void PrintText(const std::string& /*text*/, int /*start*/, int /*length*/, const PrinterFont& /*font*/,
                           SelvoranLibError* /*error*/) {}
    virtual void PrintTextLF(const std::string& /*text*/, int /*start*/, int /*length*/, const PrinterFont& /*font*/,
                             SelvoranLibError* /*error*/) {}
    virtual void PrintText(const std::string& /*text*/, const PrinterFont& /*font*/, SelvoranLibError* /*error*/) {}
    virtual void PrintTextLF(const std::string& /*text*/, const PrinterFont& /*font*/, SelvoranLibError* /*error*/) {}
    virtual void PrintTextArrayLF(const std::vector<std::string>& /*lines*/, const PrinterFont& /*font*/,
                                  SelvoranLibError* /*error*/) {}
    virtual void PrintText(const std::string& /*text*/, SelvoranLibError* /*error*/) {}
    virtual void PrintTextLF(const std::string& /*text*/, SelvoranLibError* /*error*/) {}
    virtual void PrintTextArrayLF(const std::vector<std::string>& /*lines*/, SelvoranLibError* /*error*/) {}
    virtual void PrintImage(const Image& /*image*/, ImageJustification /*justification*/, ImageScale /*scale*/,
                            int /*width*/, SelvoranLibError* /*error*/) {}
    virtual void PrintImage(const Image& /*image*/, SelvoranLibError* /*error*/) {}
    virtual void PrintBarcodeText(const std::string& /*text*/, BarcodeType /*type*/, BarcodeHriType /*hri*/,
                                  BarcodeJustification /*justification*/, int /*barWidth*/, int /*height*/,
                                  SelvoranLibError* /*error*/) {}
    virtual void PrintBarcodeData(const Bytes& /*data*/, BarcodeType /*type*/, BarcodeHriType /*hri*/,
                                  BarcodeJustification /*justification*/, int /*barWidth*/, int /*height*/,
                                  SelvoranLibError* /*error*/) {}
    virtual void PrintBarcode2DText(const std::string& /*text*/, Barcode2DType /*type*/,
                                    BarcodeJustification /*justification*/, int /*width*/,
                                    SelvoranLibError* /*error*/) {}
    virtual void PrintBarcode2DData(const Bytes& /*data*/, Barcode2DType /*type*/,
                                    BarcodeJustification /*justification*/, int /*width*/,
                                    SelvoranLibError* /*error*/) {}
};
