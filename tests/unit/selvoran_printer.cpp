// Printer objects: the frame and the library lock, closing, the calls this
// version does not do, and the library's error objects.
#include "tests/unit/selvoran_rig.h"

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

TEST_F(Printer, ImagesAndBarcodesAreNotDoneYet) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    const std::vector<std::function<void(SelvoranLibError*)>> calls = {
        [&](SelvoranLibError* e) { printer->PrintImage(nullptr, IMAGE_ALIGN_TO_CENTER, IMAGE_SCALE_NONE, 100, e); },
        [&](SelvoranLibError* e) { printer->PrintImage(nullptr, e); },
        [&](SelvoranLibError* e) {
            printer->PrintBarcodeText("123456789012", BARCODE_EAN13, BARCODE_HRI_BOTTOM, BARCODE_ALIGN_TO_CENTER, 3,
                                      100, e);
        },
        [&](SelvoranLibError* e) { printer->PrintBarcode2DText("hello", BARCODE_2D_QRCODE, 0, 100, e); },
        [&](SelvoranLibError* e) { printer->Cut(0, e); },
        [&](SelvoranLibError* e) { printer->Feed(1, e); },
    };
    for (const auto& call : calls) {
        SelvoranLibError err;
        onMain([&] {
            call(&err);
            return 0;
        });
        EXPECT_EQ(err.code, 161);
        EXPECT_EQ(err.failureReason, "This printer do not support this API function");
    }
    EXPECT_TRUE(fake->log().empty());
    // Without a port they answer like every framed call.
    auto loose = PrnSvLx3380HiOS::initWithComm(nullptr);
    SelvoranLibError err;
    loose->PrintImage(nullptr, &err);
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(err.description, "Printer Not Connected");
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
    EXPECT_EQ(fake->log(), cat({kStatusRequest, block, {'a'}, block, {0x0A}, kStatusRequest, block, {'b'}, block,
                                {0x0A}, {0x1B, 0x40}}));
}

}  // namespace
}  // namespace selvoran_test
