// Pictures and barcodes of the printer object: the image, 1D and 2D workers
// and the end-of-print wait they share.
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Barcode/Barcode.h"
#include "Selvoran/Barcode/Barcode2D.h"
#include "Selvoran/Graphics/Graphics.h"
#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/PrnGenericCommands.h"
#include "Selvoran/Printers/SelvoranPrinterBase.h"

using namespace std::chrono_literals;

// Polls the full status until it shows neither flag. It ends in one of three ways: true when the
// printer is done, false with the link's error when the port has closed, or false with code 4 when
// the time is up.
bool SelvoranPrinterBase::innerWaitEndOfPrint(bool pause, SelvoranLibError* error) {
    // Gives the printer time to start, so that a status read too early is not taken for the end.
    // Running the run loop instead of sleeping keeps its events being served meanwhile.
    if (pause) Dispatch::RunLoop::current().runFor(300ms);
    // Taken after the pause, so the 0.3 s do not count towards the limit.
    const auto start = Dispatch::Clock::now();
    for (;;) {
        // A new record for each round: one failed status request is not yet a failure of the wait
        // and must not reach the caller's slot.
        SelvoranLibError own;
        const std::optional<PrinterStatus> status = innerGetPrinterFullStatus(&own);
        if (status && !status->StsSPOOLING() && !status->StsPAPERROLLING()) return true;
        // A port that has closed (the printer went away) will never report
        // the end: answer the link's error now rather than after the minute.
        SelvoranLibError link;
        // A missing status alone is not enough to give up. While the port is still open the loop
        // asks again 0.1 s later.
        if (!status && (!commPort || !commPort->IsCommunicationOpen(&link))) {
            LibLog::LogError(__func__, "Communication closed while waiting for the end of print");
            // The link's own error says more than the failed request, which serves only when the
            // link gave none.
            if (error) *error = link.isSet() ? link : own;
            return false;
        }
        // Tested after the request, so the printer is asked at least once and the wait can run
        // somewhat over the limit. A busy answer at 59.95 s still leads to one more request at
        // about 60.05 s before giving up.
        if (Dispatch::Clock::now() - start >= std::chrono::milliseconds(CONST_TIMEOUTENDPRINT)) break;
        Dispatch::RunLoop::current().runFor(100ms);
    }
    LibLog::LogError(__func__, "End of print not reported");
    SelvoranError::Create(error, 4, "Printer did not report the end of printing");
    return false;
}

bool SelvoranPrinterBase::innerReadyToPrint(SelvoranLibError* error) {
    // Only the yes or no of the port check is used; the caller gets code 3 in place of the detail
    // collected here.
    SelvoranLibError portState;
    if (!commPort || !commPort->IsCommunicationOpen(&portState)) {
        SelvoranError::Create(error, 3);
        return false;
    }
    // Asked second, since a status request makes sense only on an open port.
    if (!innerIsPrinterOnline(error)) {
        SelvoranError::Create(error, 4);
        return false;
    }
    return true;
}

bool SelvoranPrinterBase::innerPrintImage(const Image& image, ImageJustification justification, ImageScale scale,
                                          int width, int compression, int pageWidth, bool addPageWidth,
                                          SelvoranLibError* error) {
    SelvoranError::Init(error);
    // Comes before the printer is asked, so a null image is refused with code 1 without any
    // traffic.
    if (!image) {
        SelvoranError::Create(error, 1, "image Null");
        return false;
    }
    if (!innerReadyToPrint(error)) return false;
    const bool sent = Graphics::ImageToBuffer(commPort.get(), compression, image.get(), PRINTER_RESOLUTION,
                                              justification, scale, width, pageWidth, addPageWidth, -1, error);
    LibLog::LogInfo(__func__, "Image data sent");
    // A page that failed is reported as it failed; waiting for a printer
    // that did not get it would only add a minute.
    if (!sent) return false;
    return innerWaitEndOfPrint(true, error);
}

void SelvoranPrinterBase::PrintImage(const Image& image, ImageJustification justification, ImageScale scale, int width,
                                     SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) {
        // The line feed goes out in the same frame as the picture, so no other framed operation
        // can print between them. It is left out when the worker failed or left an error, which
        // keeps that first error in the slot.
        if (innerPrintImage(image, justification, scale, width, PRINTER_COMPRESSIONTYPE, PAPER_WIDTH,
                            PRINT_ADD_PAGE_WIDTH, s) &&
            !s->isSet())
            innerWriteData(PrnGenericCommands::GetCMD_LF(), s);
    });
    if (error) *error = e;
}

// Encodes, checks the width and renders the text before the first page is sent, so a refusal on
// any of these leaves the paper untouched. The pages then go out in paper order: text above, bars,
// text below.
bool SelvoranPrinterBase::innerPrintBarcode(const Bytes& data, BarcodeType type, BarcodeHriType hri,
                                            BarcodeJustification justification, int barWidth, int height,
                                            SelvoranLibError* error) {
    SelvoranError::Init(error);
    if (!innerReadyToPrint(error)) return false;
    // Settings that cannot print are refused before anything is sent (the
    // encoder refuses a bar width below 1).
    if (height < 1 || height > Graphics::kMaxPageRows) {
        SelvoranError::Create(error, 2, "Barcode height out of range");
        return false;
    }
    Barcode barcode;
    std::string text;
    const auto row = barcode.GetBarcodeDotLine(data, type, &text, barWidth, error);
    if (!row) return false;
    // The row packs eight dots to a byte, so unused bits in the last byte count as well. With a
    // page of 384 dots, a row of 48 bytes gives 384 and fits, while 49 bytes give 392 and are
    // refused.
    const int dots = static_cast<int>(row->size()) * 8;
    if (PAPER_WIDTH < dots) {
        SelvoranError::Create(error, Barcode::kErrorParameter, "%s", Barcode::kWidthOverflow);
        return false;
    }
    // Stays null when no text is wanted; printText, which dereferences it, is then never called.
    std::shared_ptr<UIKit::UIImage> picture;
    if (hri != BARCODE_HRI_NONE) {
        picture = Barcode::GetHRIImage(text, dots, height);
        if (!picture) {
            SelvoranError::Create(error, 2, "Cannot render the barcode text");
            return false;
        }
    }
    // One picture serves both positions. It is scaled to the width of the bars, so text and bars
    // line up under the same justification.
    auto printText = [&] {
        return Graphics::ImageToBuffer(commPort.get(), PRINTER_COMPRESSIONTYPE, picture.get(), PRINTER_RESOLUTION,
                                       justification, IMAGE_SCALE_TO_WIDTH, dots, PAPER_WIDTH, PRINT_ADD_PAGE_WIDTH, 0,
                                       error);
    };
    // A failed page ends the job here with its own error, without the wait for the end of
    // printing.
    if ((hri == BARCODE_HRI_TOP || hri == BARCODE_HRI_TOPBOTTOM) && !printText()) return false;
    if (!Graphics::BarcodeToBuffer(commPort.get(), PRINTER_COMPRESSIONTYPE, *row, PRINTER_RESOLUTION, justification,
                                   height, PAPER_WIDTH, PRINT_ADD_PAGE_WIDTH, error))
        return false;
    LibLog::LogInfo(__func__, "Barcode data sent");
    if ((hri == BARCODE_HRI_BOTTOM || hri == BARCODE_HRI_TOPBOTTOM) && !printText()) return false;
    return innerWaitEndOfPrint(true, error);
}

bool SelvoranPrinterBase::innerPrintBarcode2D(const Bytes& data, Barcode2DType type, BarcodeJustification justification,
                                              int width, SelvoranLibError* error) {
    SelvoranError::Init(error);
    if (!innerReadyToPrint(error)) return false;
    // The quiet zone stays within the page: beside a symbol placed at an
    // explicit margin only the page to its right counts.
    const int room = justification > 0 ? PAPER_WIDTH - justification : PAPER_WIDTH;
    Barcode2D symbols;
    // The size is settled while the symbol is made, from width and room, and the picture is then
    // sent unscaled.
    const std::shared_ptr<UIKit::UIImage> picture = symbols.GetBarcode2DImage(data, type, width, room, error);
    if (!picture) return false;
    if (!Graphics::ImageToBuffer(commPort.get(), PRINTER_COMPRESSIONTYPE, picture.get(), PRINTER_RESOLUTION,
                                 justification, IMAGE_SCALE_NONE, 0, PAPER_WIDTH, PRINT_ADD_PAGE_WIDTH, 0, error))
        return false;
    // No pause here, unlike the picture and 1D workers: the first status request follows the data
    // directly.
    return innerWaitEndOfPrint(false, error);
}

void SelvoranPrinterBase::PrintBarcodeData(const Bytes& data, BarcodeType type, BarcodeHriType hri,
                                           BarcodeJustification justification, int barWidth, int height,
                                           SelvoranLibError* error) {
    SelvoranLibError e;
    // The worker's result is dropped because its error is already in the slot. No line feed
    // follows, unlike PrintImage.
    frame(&e, [&](SelvoranLibError* s) { innerPrintBarcode(data, type, hri, justification, barWidth, height, s); });
    if (error) *error = e;
}

void SelvoranPrinterBase::PrintBarcode2DData(const Bytes& data, Barcode2DType type, BarcodeJustification justification,
                                             int width, SelvoranLibError* error) {
    SelvoranLibError e;
    frame(&e, [&](SelvoranLibError* s) { innerPrintBarcode2D(data, type, justification, width, s); });
    if (error) *error = e;
}
