// Printer objects: the frame and the library lock, closing, the calls this
// version does not do, and the library's error objects.
#include "tests/support/selvoran_rig.h"

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Communication/CommPortBT.h"
#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/LibraryLock.h"
#include "Selvoran/Printers/PrnModels.h"

namespace selvoran_test {
namespace {

TEST(SelvoranErrors, CodesAndFailureReasons) {
    const std::pair<int, const char*> table[] = {
        {1, "Picture Wrong"},
        {2, "Parameter value"},
        {3, "Printer is not connected"},
        {4, "Printer communication error"},
        {5, "PrinterFont Wrong"},
        {6, "Device Not Supported"},
        {7, "Device Not Recognized"},
        {8, "Init Communication Error"},
        {9, "Another operation is in progress"},
        {161, "This printer do not support this API function"},
        {0, ""},
        {10, ""},
        {-1, ""},
    };
    for (const auto& [code, reason] : table) {
        SelvoranLibError e;
        SelvoranError::Create(&e, code);
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.domain, "SelvoranError");
        EXPECT_EQ(e.description, "");
        EXPECT_EQ(e.failureReason, std::optional<std::string>(reason));
        EXPECT_EQ(SelvoranError::GetErrorDescriptionString(code), reason);
    }
    SelvoranLibError e;
    SelvoranError::Create(&e, 4, "Write %d Written %d", 10, 3);
    EXPECT_EQ(e.description, "Write 10 Written 3");
    SelvoranError::Init(&e);
    EXPECT_FALSE(e.isSet());
    SelvoranError::Create(nullptr, 4, "x");  // no slot: nothing happens
    SelvoranError::Init(nullptr);
    EXPECT_FALSE(LibLog::IsEnabled());
}

using Printer = PrinterRig;

TEST_F(Printer, BusyLibraryRefusesAtOnceAndCloseSaysWhy) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    // The status reply takes a second: the print holds the library lock
    // meanwhile.
    fake->set(&FakePrinter::statusDelay, Dispatch::Duration(1s));
    SelvoranLibError printErr;
    auto done = startOnMain([&] { printer->PrintTextLF("Receipt", PrinterFont(), &printErr); });
    advance(300ms);
    ASSERT_FALSE(done->load());

    SelvoranLibError err;
    EXPECT_FALSE(printer->GetPrinterFullStatus(&err));
    EXPECT_EQ(err.code, 9);
    EXPECT_EQ(err.description, "");
    EXPECT_EQ(err.failureReason, "Another operation is in progress");

    // Closing now is refused, and said so; the port stays open.
    EXPECT_FALSE(printer->Close(&err));
    EXPECT_EQ(err.code, 9);
    EXPECT_EQ(err.description, "Another operation is in progress");
    auto* base = dynamic_cast<SelvoranPrinterBase*>(printer.get());
    auto* port = dynamic_cast<CommPortBT*>(base->GetCommPort().get());
    EXPECT_EQ(port->commPortStatus(), 1);  // (the port lock is the print's meanwhile)
    EXPECT_TRUE(port->hasSession());
    const std::size_t sentBefore = fake->log().size();

    ASSERT_TRUE(advanceUntil([&] { return done->load(); }, 5s));
    EXPECT_FALSE(printErr.isSet());
    EXPECT_EQ(sentBefore, kStatusRequest.size());  // the refused calls sent nothing
    EXPECT_EQ(fake->log().back(), 0x0A);

    EXPECT_TRUE(onMain([&] { return printer->Close(&err); }));
    EXPECT_FALSE(err.isSet());
    EXPECT_FALSE(base->GetCommPort()->IsCommunicationOpen(nullptr));
    // Closed: the reference stays, the work fails inside.
    EXPECT_TRUE(onMain([&] { return printer->Close(&err); }));
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(printer->GetPageWidth(), 608);
    onMain([&] {
        printer->PrintText("x", PrinterFont(), &err);
        return 0;
    });
    EXPECT_EQ(err.code, 3);
    EXPECT_FALSE(LibraryLock::current()->isLocked());
}

TEST_F(Printer, AccessoryDropDuringAPrintEndsItWithAnError) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    // The printer stops taking bytes after the status request, then goes away.
    std::weak_ptr<FakePrinter> weak = fake;
    fake->set(&FakePrinter::onStatus, std::function<void()>([weak] {
        if (auto f = weak.lock()) f->link->setWritesStalled(true);
    }));
    SelvoranLibError err;
    auto done = startOnMain([&] { printer->PrintTextLF("Receipt", PrinterFont(), &err); });
    advance(300ms);
    ASSERT_FALSE(done->load());
    fake->link->detach();
    const auto dropped = Dispatch::Clock::now();
    ASSERT_TRUE(advanceUntil([&] { return done->load(); }, 5s));
    EXPECT_LT(Dispatch::Clock::now() - dropped, 200ms);
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.description, "Write Error");
    auto* base = dynamic_cast<SelvoranPrinterBase*>(printer.get());
    EXPECT_FALSE(base->GetCommPort()->IsCommunicationOpen(nullptr));
    EXPECT_FALSE(LibraryLock::current()->isLocked());
}

// The worked example: an 8 x 1 black picture, left-aligned, on a 204-dpi
// FE-RLE model with the default top margin, byte for byte; then the
// end-of-print status request and the line feed.
TEST_F(Printer, ImagePageWorkedExampleThenTheWaitAndALineFeed) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    auto black = std::make_shared<UIKit::UIImage>(
        8, 1, std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                        0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    SelvoranLibError err;
    onMain([&] {
        printer->PrintImage(black, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_NONE, 100, &err);
        return 0;
    });
    EXPECT_FALSE(err.isSet()) << err.description;
    const Bytes page = {0x1C, 0x3C, 0x45, 0x50, 0x4F, 0x53, 0x3E, 0x18, 0x1B, 0x2A, 0x74, 0x32, 0x30, 0x34, 0x52,
                        0x1B, 0x26, 0x6C, 0x31, 0x37, 0x50, 0x1B, 0x2A, 0x62, 0x32, 0x4D, 0x1B, 0x2A, 0x70, 0x31,
                        0x36, 0x59, 0x1B, 0x2A, 0x70, 0x30, 0x58, 0x1B, 0x2A, 0x70, 0x30, 0x58, 0x1B, 0x2A, 0x62,
                        0x31, 0x57, 0xFF, 0x1B, 0x2A, 0x62, 0x30, 0x4D, 0x1B, 0x2A, 0x72, 0x42};
    EXPECT_EQ(fake->log(), cat({kStatusRequest, page, kStatusRequest, {0x0A}}));
}

TEST_F(Printer, PictureAndBarcodeFailures) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    struct Case {
        const char* what;
        std::function<void(SelvoranLibError*)> call;
        int code;
        const char* description;
    };
    auto empty = std::make_shared<UIKit::UIImage>(0, 5, std::vector<std::uint8_t>{});
    auto grey = std::make_shared<UIKit::UIImage>(700, 1, std::vector<std::uint8_t>(700 * 4, 128));
    const Case cases[] = {
        {"no picture", [&](SelvoranLibError* e) { printer->PrintImage(nullptr, e); }, 1, "image Null"},
        {"no pixels", [&](SelvoranLibError* e) { printer->PrintImage(empty, e); }, 1, "Picture has no pixels"},
        {"centred and wider than the page",
         [&](SelvoranLibError* e) { printer->PrintImage(grey, IMAGE_ALIGN_TO_CENTER, IMAGE_SCALE_NONE, 0, e); }, 2, ""},
        {"too flat once fitted",
         [&](SelvoranLibError* e) { printer->PrintImage(grey, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_TO_FIT, 0, e); }, 2,
         "Image is too flat to print"},
        {"scaling 3", [&](SelvoranLibError* e) { printer->PrintImage(grey, 0, 3, 0, e); }, 2, ""},
        {"bar width 0",
         [&](SelvoranLibError* e) { printer->PrintBarcodeText("123456789012", BARCODE_EAN13, 2, -1, 0, 100, e); }, 2,
         "Barcode bar width out of range"},
        {"height -4",
         [&](SelvoranLibError* e) { printer->PrintBarcodeText("123456789012", BARCODE_EAN13, 2, -1, 3, -4, e); }, 2,
         "Barcode height out of range"},
        {"wider than the page",
         [&](SelvoranLibError* e) { printer->PrintBarcodeText("123456789012", BARCODE_EAN13, 2, -1, 7, 100, e); }, 2,
         "Barcode Width overflow Printer Width"},
        {"no room for the text",
         [&](SelvoranLibError* e) { printer->PrintBarcodeText("123456789012", BARCODE_EAN13, 2, -1, 3, 2, e); }, 2,
         "Cannot render the barcode text"},
        {"2D type", [&](SelvoranLibError* e) { printer->PrintBarcode2DText("x", -107, -1, 100, e); }, 2,
         "Barcode 2D Type not Found"},
        {"2D width", [&](SelvoranLibError* e) { printer->PrintBarcode2DText("x", BARCODE_2D_QRCODE, -1, 20, e); }, 2,
         "Barcode Width Error"},
        {"feed", [&](SelvoranLibError* e) { printer->Feed(1, e); }, 161, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelvoranLibError err;
        onMain([&] {
            c.call(&err);
            return 0;
        });
        EXPECT_EQ(err.code, c.code);
        EXPECT_EQ(err.description, c.description);
    }
    // Nothing but status requests went out.
    const Bytes log = fake->log();
    for (std::size_t i = 0; i + 3 <= log.size(); i += 3)
        EXPECT_EQ(Bytes(log.begin() + static_cast<long>(i), log.begin() + static_cast<long>(i) + 3), kStatusRequest);
    // Without a port they answer like every framed call.
    auto loose = PrnSvLx3380HiOS::initWithComm(nullptr);
    SelvoranLibError err;
    loose->PrintImage(nullptr, &err);
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(err.description, "Printer Not Connected");
}

// A printer that keeps reporting spooling after the page: the wait gives up
// after 60 s with an error instead of reporting success; a write that fails
// stops the page and is what the caller hears, with no wait after it.
TEST_F(Printer, EndOfPrintWaitGivesUpAndAFailedWriteStopsThePage) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->set(&FakePrinter::statusReply, std::optional<Bytes>(Bytes{0, 0, 0, 0x04, 0, 0}));  // spooling
    auto dot = std::make_shared<UIKit::UIImage>(1, 1, std::vector<std::uint8_t>{0, 0, 0, 255});
    SelvoranLibError err;
    const auto start = Dispatch::Clock::now();
    auto done = startOnMain([&] { printer->PrintImage(dot, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_NONE, 0, &err); });
    ASSERT_TRUE(advanceUntil([&] { return done->load(); }, 120s));
    const auto took = Dispatch::Clock::now() - start;
    EXPECT_GE(took, 60s);
    EXPECT_LT(took, 62s);
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.description, "Printer did not report the end of printing");

    fake->set(&FakePrinter::statusReply, std::optional<Bytes>(Bytes(6, 0)));
    std::weak_ptr<FakePrinter> weak = fake;
    fake->set(&FakePrinter::onStatus, std::function<void()>([weak] {
        if (auto f = weak.lock()) f->link->setWritesStalled(true);
    }));
    auto tall = std::make_shared<UIKit::UIImage>(600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 90));
    const auto stalled = Dispatch::Clock::now();
    done = startOnMain([&] { printer->PrintImage(tall, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_TO_FIT, 0, &err); });
    ASSERT_TRUE(advanceUntil([&] { return done->load(); }, 30s));
    EXPECT_LT(Dispatch::Clock::now() - stalled, 5s) << "no end-of-print wait after a failed page";
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.description, "Write Error");
}

// The end-of-print wait ends as soon as the port has closed (the printer
// switched off during the print) with the link's error; a port that stays
// open but no longer answers is still waited for the whole minute.
TEST_F(Printer, EndOfPrintWaitEndsWhenThePortCloses) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    auto dot = std::make_shared<UIKit::UIImage>(1, 1, std::vector<std::uint8_t>{0, 0, 0, 255});
    SelvoranLibError err;

    // Status answered before the page, then never again: the full minute.
    std::weak_ptr<FakePrinter> weak = fake;
    fake->set(&FakePrinter::onStatus, std::function<void()>([weak] {
        if (auto f = weak.lock()) f->set(&FakePrinter::statusReply, std::optional<Bytes>());
    }));
    auto start = Dispatch::Clock::now();
    auto done = startOnMain([&] { printer->PrintImage(dot, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_NONE, 0, &err); });
    ASSERT_TRUE(advanceUntil([&] { return done->load(); }, 120s));
    EXPECT_GE(Dispatch::Clock::now() - start, 60s);
    EXPECT_EQ(err.description, "Printer did not report the end of printing");

    // Spooling, then switched off 2 s into the wait: over at once.
    fake->set(&FakePrinter::onStatus, std::function<void()>());
    fake->set(&FakePrinter::statusReply, std::optional<Bytes>(Bytes{0, 0, 0, 0x04, 0, 0}));
    start = Dispatch::Clock::now();
    done = startOnMain([&] { printer->PrintImage(dot, IMAGE_ALIGN_TO_LEFT, IMAGE_SCALE_NONE, 0, &err); });
    advance(2s);
    ASSERT_FALSE(done->load());
    fake->link->detach();
    ASSERT_TRUE(advanceUntil([&] { return done->load(); }, 120s));
    EXPECT_LT(Dispatch::Clock::now() - start, 3s);
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(err.description, "Communication Closed");
}

TEST_F(Printer, ArrayOfLinesAndRawWrites) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    SelvoranLibError err;
    onMain([&] {
        printer->PrintTextArrayLF({"a", "b"}, &err);
        printer->WriteData(Bytes{0x1B, 0x40}, &err);
        return 0;
    });
    EXPECT_FALSE(err.isSet());
    const Bytes block = {0x1B, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x4C, 0x00, 0x00};
    EXPECT_EQ(
        fake->log(),
        cat({kStatusRequest, block, {'a'}, block, {0x0A}, kStatusRequest, block, {'b'}, block, {0x0A}, {0x1B, 0x40}}));
}

}  // namespace
}  // namespace selvoran_test
