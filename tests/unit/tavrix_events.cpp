// Events from the sled: barcodes whole and in parts, the scan modes and the
// repeat filter, the scan button in both firmware forms, and what the
// decoder leaves of an event buffer.
#include "tests/support/tavrix_rig.h"

namespace tavrix_test {
namespace {

using sim::SledConfig;

class TavrixEvents : public SledRig {
protected:
    // Arms a read as the plug-in does: beep off, type mode 1, scan mode, start.
    void arm(int scanMode = 1) {
        Tavrix& t = Tavrix::sharedDevice();
        LibError error;
        ASSERT_TRUE(t.barcodeSetScanBeep(false, 0, nullptr, 0, &error)) << error.message;
        ASSERT_TRUE(t.barcodeSetTypeMode(1, &error));
        ASSERT_TRUE(t.barcodeSetScanMode(scanMode, &error)) << error.message;
        ASSERT_TRUE(t.barcodeStartScan(&error)) << error.message;
    }
    bool heard(std::size_t count) {
        return waitFor([&] { return recorder->barcodeCount() >= count; }, 2s);
    }
};

TEST_F(TavrixEvents, BarcodeReachesTheDelegateWithItsType) {
    attach();
    ASSERT_TRUE(connect());
    arm();
    EXPECT_TRUE(sled->scanning());
    sled->scan("4006381333931");
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(recorder->barcodes[0], std::make_pair(std::string("4006381333931"), 14));

    // In parts, joined before decoding; Code 128 is 'T' on the Opticon engine.
    sled->scanInParts("ABC-1234567890-XYZ", 'T', 5);
    ASSERT_TRUE(heard(2));
    EXPECT_EQ(recorder->barcodes[1], std::make_pair(std::string("ABC-1234567890-XYZ"), 7));

    // UPC-A sent with 13 digits loses its leading zero.
    sled->scan("0036000291452", 'C');
    ASSERT_TRUE(heard(3));
    EXPECT_EQ(recorder->barcodes[2], std::make_pair(std::string("036000291452"), 1));
    EXPECT_TRUE(Tavrix::sharedDevice().barcodeStopScan(nullptr));
    EXPECT_FALSE(sled->scanning());
}

TEST_F(TavrixEvents, NoDuplicatesModeFiltersRepeatsUntilTheButtonIsPressed) {
    attach();
    ASSERT_TRUE(connect());
    arm(4);
    // An Opticon engine on firmware above 5000 is sent mode 1; the library filters.
    EXPECT_EQ(sled->scanMode(), 1);
    EXPECT_EQ(Tavrix::sharedDevice().barcodeScanMode(), 4);
    sled->scan("4006381333931");
    sled->scan("4006381333931");
    sled->scan("5901234123457");
    ASSERT_TRUE(heard(2));
    waitFor([] { return false; }, 200ms);
    EXPECT_EQ(recorder->barcodeCount(), 2u);
    sled->button(true);
    sled->button(false);
    sled->scan("4006381333931");
    ASSERT_TRUE(heard(3));
    EXPECT_EQ(recorder->barcodes[2].first, "4006381333931");
    Tavrix::sharedDevice().barcodeSetScanMode(1, nullptr);
}

TEST_F(TavrixEvents, ScanModeOutOfRangeIsRefusedWithoutSending) {
    attach();
    ASSERT_TRUE(connect());
    sled->clearLog();
    LibError error;
    EXPECT_FALSE(Tavrix::sharedDevice().barcodeSetScanMode(5, &error));
    EXPECT_EQ(error.code, -9);
    EXPECT_EQ(error.message,
              "Mode can be MODE_SINGLE_SCAN, MODE_MULTI_SCAN, MODE_MOTION_DETECT, MODE_SINGLE_SCAN_RELEASE, "
              "MODE_MULTI_SCAN_NO_DUPLICATES");
    EXPECT_TRUE(sled->commandLog().empty());
}

TEST_F(TavrixEvents, TypeModeMinusOneDecodesButTellsNobody) {
    attach();
    ASSERT_TRUE(connect());
    arm();
    Tavrix::sharedDevice().barcodeSetTypeMode(-1, nullptr);
    sled->scan("4006381333931");
    waitFor([] { return false; }, 200ms);
    EXPECT_EQ(recorder->barcodeCount(), 0u);
    Tavrix::sharedDevice().barcodeSetTypeMode(1, nullptr);
}

TEST_F(TavrixEvents, ButtonEventsInBothFirmwareForms) {
    // Firmware above 5054: bit 0 is the state, the rest the button number.
    attach();
    ASSERT_TRUE(connect());
    sled->button(true, {}, 1);
    sled->button(false, {}, 1);
    EXPECT_TRUE(waitFor([&] { return recorder->buttons.size() == 2; }, 1s));
    EXPECT_EQ(recorder->buttons, (std::vector<std::pair<char, int>>{{'P', 1}, {'R', 1}}));
    Tavrix::sharedDevice().disconnect();
    sled->detach();
    waitFor([] { return !EAManager::sharedManager().connected(); }, 5s);

    // Older firmware: one bit per button, compared with the last state.
    recorder->buttons.clear();
    SledConfig old;
    old.firmwareRevision = "2.43";
    attach(old);
    ASSERT_TRUE(connect());
    // The last state is kept across connections: start from all released.
    sled->sendEvent(0, 0x06, {0x00, 0x00, 0x00});
    waitFor([] { return false; }, 50ms);
    recorder->buttons.clear();
    sled->sendEvent(0, 0x06, {0x00, 0x00, 0x03});
    sled->sendEvent(0, 0x06, {0x00, 0x00, 0x02});
    sled->sendEvent(0, 0x06, {0x00, 0x00, 0x00});
    EXPECT_TRUE(waitFor([&] { return recorder->buttons.size() == 4; }, 1s));
    EXPECT_EQ(recorder->buttons, (std::vector<std::pair<char, int>>{{'P', 0}, {'P', 1}, {'R', 0}, {'R', 1}}));
}

TEST_F(TavrixEvents, DecodedEventsAreWipedButEmvEventsAreLeft) {
    Dispatch::drainMainQueue();
    Varda& varda = Varda::sharedDevice();
    Bytes barcode{0x00, 0x05, 0x00, 0x00, 'B', '4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3', '1'};
    varda.processData(barcode);
    EXPECT_EQ(barcode, Bytes(barcode.size(), 0));
    ASSERT_EQ(recorder->barcodeCount(), 1u);
    EXPECT_EQ(recorder->barcodes[0].first, "4006381333931");

    Bytes unknown{0x01, 0x06, 0x00, 0x00, 0x01};
    varda.processData(unknown);
    EXPECT_EQ(unknown, Bytes(5, 0));

    const Bytes emv{0x00, 0x38, 0x00, 0x00, 0xDE, 0xAD};
    Bytes copy = emv;
    varda.processData(copy);
    EXPECT_EQ(copy, emv);
}

TEST_F(TavrixEvents, ShortEventsAreDroppedWithoutReadingPastThem) {
    Varda& varda = Varda::sharedDevice();
    const Bytes shorts[] = {
        {},
        {0x00},
        {0x00, 0x05},
        {0x00, 0x05, 0x00, 0x00},  // no type byte
        {0x00, 0x06, 0x00, 0x00},  // no button state
        {0x00, 0x25, 0x00, 0x00},  // debug text without its header
        {0x00, 0x38, 0x00},        // EMV without status bytes
        {0x01, 0x05, 0x00, 0x00},  // encrypted stripe without its format byte
        {0x01, 0x03, 0x00},        // raw stripe without status bytes
    };
    for (Bytes event : shorts) varda.processData(event);
    Dispatch::drainMainQueue();
    EXPECT_EQ(recorder->barcodeCount(), 0u);
    EXPECT_TRUE(recorder->buttons.empty());
}

}  // namespace
}  // namespace tavrix_test
