// The listings of connected devices and of devices available for connecting.
#include "tests/support/devices_test_kind.h"

namespace {

using namespace devices_test;

// Adds nothing to the shared fixture; the separate name puts these tests in a suite of their own.
class DeviceListingsTest : public DevicesTest {};

TEST_F(DeviceListingsTest, ConnectedDevicesInRegistryOrderFilteredByType) {
    // A kind counts as built in only once its TestKind exists, so both objects have to be made
    // before the connect calls below.
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind sled(DeviceType::VardaOmnira);
    EXPECT_EQ(manager().getConnectedDevices(""), (Result{0, ""}));

    printers.setPresent({"A", "B"});
    ASSERT_EQ(manager().connect("A").code, 0);
    // The sled has been given no listing entry; its exact name is enough to connect it. Placing it
    // between A and B tells registry order apart from a grouping by kind, which would give A, B,
    // VardaOmnira.
    ASSERT_EQ(manager().connect("VardaOmnira").code, 0);
    ASSERT_EQ(manager().connect("B").code, 0);

    EXPECT_EQ(manager().getConnectedDevices(""), (Result{0, "A\rVardaOmnira\rB"}));
    // Type texts match in any letter case, unlike device names, which have to match exactly.
    for (const char* t : {"VardaOmnira", "vardaomnira", "VARDAOMNIRA"})
        EXPECT_EQ(manager().getConnectedDevices(t), (Result{0, "VardaOmnira"})) << t;
    EXPECT_EQ(manager().getConnectedDevices("selvoranprinter"), (Result{0, "A\rB"}));
    // A valid type with nothing connected is still a success with an empty text. Code -55 is kept
    // for texts that name no type.
    EXPECT_EQ(manager().getConnectedDevices("iPhone"), (Result{0, ""}));
    EXPECT_EQ(manager().getConnectedDevices("BlueSnapAdapter"), (Result{0, ""}));

    // A dropped device is left out and not reconnected.
    auto a = printers.made()[0];
    a->setConnected(false);
    EXPECT_EQ(manager().getConnectedDevices(""), (Result{0, "VardaOmnira\rB"}));
    // The one call counted is the original connect of A. A listing that tried to reconnect would
    // raise it to 2.
    EXPECT_EQ(a->connectCalls(), 1);
}

TEST_F(DeviceListingsTest, InvalidTypeTextsQuoteTheCallersText) {
    // "BlueSnapSmart" is the enumerator's name, not its text "BlueSnapAdapter", so it is refused.
    // The padded texts show that nothing is trimmed, and "Printer" that a part of a type text is
    // not enough.
    for (const char* t : {"BlueSnapSmart", " QRFMini", "QRFMini ", "Printer"}) {
        const Result expected{-55, std::string("Error: Invalid device type: ") + t + "!"};
        EXPECT_EQ(manager().getConnectedDevices(t), expected);
        EXPECT_EQ(manager().getBluetoothDevices(t), expected);
    }
}

TEST_F(DeviceListingsTest, SingleTypeListingPassesTheKindsAnswerThrough) {
    TestKind adapters(DeviceType::BlueSnapSmart);
    TestKind phone(DeviceType::iPhone);
    adapters.setListingAnswer(Result{-99, "Bluetooth offline"});
    phone.setListingAnswer(Result{-51, ""});
    // With a single type asked for, code and text both come back unchanged, failures included. The
    // listing of all types treats the same two answers differently: there they just add nothing.
    EXPECT_EQ(manager().getBluetoothDevices("bluesnapadapter"), (Result{-99, "Bluetooth offline"}));
    EXPECT_EQ(manager().getBluetoothDevices("IPHONE"), (Result{-51, ""}));

    // 10.3 is below the 11.0.0 the phone's reader needs. That check comes before the kind is
    // asked, so the answer carries the version text and not the phone's own empty one.
    UIKit::UIDevice::currentDevice().setSystemVersion("10.3");
    const int asked = phone.listingCalls();
    EXPECT_EQ(manager().getBluetoothDevices("iphone"),
              (Result{-51, "NFC Reading is not supported on this iOS version!"}));
    EXPECT_EQ(phone.listingCalls(), asked);
}

TEST_F(DeviceListingsTest, KindsNotBuiltInAreNotReportedAsFound) {
    // A single-type listing of a kind this build lacks does not claim an
    // empty result; the All listing simply has nothing from it.
    EXPECT_EQ(manager().getBluetoothDevices("QRFMini"), (Result{-4, "Not implemented"}));
    // Code 0 here although every kind is missing, where asking for the one missing kind gave -4.
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, ""}));
    UIKit::UIDevice::currentDevice().setSystemVersion("10.3");
    // The version check also comes before the check for a missing kind: no phone kind exists here,
    // yet the answer is -51 and not -4.
    EXPECT_EQ(manager().getBluetoothDevices("iPhone"),
              (Result{-51, "NFC Reading is not supported on this iOS version!"}));
}

TEST_F(DeviceListingsTest, AllListingOrderAndJoining) {
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind adapters(DeviceType::BlueSnapSmart);
    TestKind readers(DeviceType::QRFMini);
    TestKind sled(DeviceType::VardaOmnira);
    TestKind phone(DeviceType::iPhone);
    adapters.setListingAnswer(Result{-99, "Bluetooth offline"});
    phone.setListingAnswer(Result{-51, ""});
    sled.setPresent({"VardaOmnira"});

    // Nothing attached but the sled: no leading "\r", and no Bluetooth error.
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "VardaOmnira"}));
    sled.setPresent({});
    // With every kind empty or failing, the listing still succeeds with an empty text.
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, ""}));

    printers.setPresent({"P1"});
    sled.setPresent({"VardaOmnira"});
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "P1\rVardaOmnira"}));

    // The repeated name shows that the joined list drops no duplicates.
    adapters.setListingAnswer(Result{0, "Scale\rScale"});
    readers.setPresent({"Q1"});
    phone.setListingAnswer(Result{0, "iPhone"});
    // The order is fixed by kind: printers, adapters, readers, sled, phone. It does not depend on
    // which kind was given its answer first.
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "P1\rScale\rScale\rQ1\rVardaOmnira\riPhone"}));

    // The phone's reader is not asked before 11.0.0.
    UIKit::UIDevice::currentDevice().setSystemVersion("10.3");
    const int asked = phone.listingCalls();
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "P1\rScale\rScale\rQ1\rVardaOmnira"}));
    EXPECT_EQ(phone.listingCalls(), asked);
}

TEST_F(DeviceListingsTest, PrinterTextStartsTheListWhateverItsCode) {
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind readers(DeviceType::QRFMini);
    printers.setListingAnswer(Result{-80, "P1"});
    readers.setListingAnswer(Result{-80, "Q1"});
    // A printer's or reader's text is listed even with a failing code, while the adapters' -99
    // text is left out of this listing. The lookup of a name's kind is stricter: there a printer
    // listing with code -80 supplies no names.
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "P1\rQ1"}));
}

TEST_F(DeviceListingsTest, RegisteredDevicesAreNotOfferedUnlessTheirReconnectFails) {
    TestKind printers(DeviceType::SelvoranPrinter);
    printers.setPresent({"P1", "P2"});
    ASSERT_EQ(manager().connect("P1").code, 0);
    // P1 is registered and connected, so it is filtered out even though the kind still reports it
    // as present.
    EXPECT_EQ(manager().getBluetoothDevices("SelvoranPrinter"), (Result{0, "P2"}));

    // The kind's own lookup reconnects a dropped printer...
    auto p1 = printers.made()[0];
    p1->setConnected(false);
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "P2"}));
    EXPECT_TRUE(p1->isConnected());
    // ...and offers it again, still registered, when that fails.
    p1->setConnected(false);
    // The queued answer is used up by the next connect of this device. Without it the reconnect
    // would succeed and P1 would be left out again.
    p1->queueConnect({-51, "absent"});
    EXPECT_EQ(manager().getBluetoothDevices(""), (Result{0, "P1\rP2"}));
    // Being offered does not unregister the printer, so P1 can be in the registry and in the list
    // of available devices at the same time.
    EXPECT_EQ(manager().registeredNames(), std::vector<std::string>{"P1"});
}

}  // namespace
