// The registry, the lookup by name, which kind a name denotes, the factory,
// and connect/disconnect.
#include "tests/support/devices_test_kind.h"

#include "Sources/Common/PluginErrors.h"

namespace {

using namespace devices_test;

class DeviceManagerTest : public DevicesTest {};

// ---- connect of names the manager does not know -------------------------

TEST_F(DeviceManagerTest, UnknownNamesAreNotAvailable) {
    // Code -56 serves for several refusals: an unknown name, a disconnect of something
    // unregistered and a factory that makes nothing. Only the text tells them apart.
    EXPECT_EQ(manager().connect("P1"), (Result{-56, "Device name: P1 is not available!"}));
    EXPECT_EQ(manager().connect(""), (Result{-56, "Device name:  is not available!"}));
    // No kind is built in yet: the sled's and the phone's names are unknown too.
    EXPECT_EQ(manager().connect("VardaOmnira").code, -56);
    EXPECT_EQ(manager().connect("iPhone").code, -56);
    // A refused connect leaves no trace in the registry.
    EXPECT_TRUE(manager().registeredNames().empty());
}

TEST_F(DeviceManagerTest, EmptyNameAsksNoListing) {
    TestKind printers(DeviceType::SelvoranPrinter);
    // Splitting this empty text could yield one empty entry, which an empty name would match. The
    // empty name is therefore refused before any listing is asked, as the count of 0 below shows.
    printers.setListingAnswer(Result{0, ""});
    EXPECT_EQ(manager().connect(""), (Result{-56, "Device name:  is not available!"}));
    EXPECT_EQ(printers.listingCalls(), 0);
}

// ---- connect and disconnect of a listed device --------------------------

TEST_F(DeviceManagerTest, ConnectRegistersAndSecondConnectIsRefused) {
    TestKind printers(DeviceType::SelvoranPrinter);
    // P0 stands ahead of P1, so the match has to look past the first entry.
    printers.setPresent({"P0", "P1"});
    // The device object does not exist until connect makes it, so the answer to its first connect
    // is queued on the kind. Later answers are queued on the device itself.
    printers.queueFirstConnect({0, "hello"});

    EXPECT_EQ(manager().connect("P1"), (Result{0, "hello"}));
    ASSERT_EQ(printers.made().size(), 1u);
    auto device = printers.made()[0];
    EXPECT_EQ(device->name(), "P1");
    EXPECT_EQ(device->deviceType(), DeviceType::SelvoranPrinter);
    EXPECT_EQ(manager().registeredNames(), std::vector<std::string>{"P1"});

    // The refusal comes from the manager: the device's connect is not called again and no second
    // device is made.
    EXPECT_EQ(manager().connect("P1"), (Result{-52, "Device is already connected"}));
    EXPECT_EQ(device->connectCalls(), 1);
    EXPECT_EQ(printers.made().size(), 1u);
}

TEST_F(DeviceManagerTest, FailedFirstConnectRegistersNothing) {
    TestKind printers(DeviceType::SelvoranPrinter);
    printers.setPresent({"P1"});
    printers.queueFirstConnect({-80, "Printer said no"});
    // The device's own code and text reach the caller unchanged. Registration waits for a connect
    // that answers 0, so the disconnect below finds nothing under this name.
    EXPECT_EQ(manager().connect("P1"), (Result{-80, "Printer said no"}));
    EXPECT_TRUE(manager().registeredNames().empty());
    EXPECT_EQ(manager().disconnect("P1"), (Result{-56, "Device named: P1 is not connected!"}));
}

TEST_F(DeviceManagerTest, DisconnectUnregistersOnlyOnSuccess) {
    TestKind printers(DeviceType::SelvoranPrinter);
    printers.setPresent({"A", "B"});
    ASSERT_EQ(manager().connect("A").code, 0);
    ASSERT_EQ(manager().connect("B").code, 0);
    auto a = printers.made()[0];

    a->queueDisconnect({-80, "busy"});
    EXPECT_EQ(manager().disconnect("A"), (Result{-80, "busy"}));
    // A failed disconnect keeps the device at its place in the registry, so the caller can try
    // again.
    EXPECT_EQ(manager().registeredNames(), (std::vector<std::string>{"A", "B"}));

    // The "busy" answer was used up by the first try, so this one gets the default success.
    EXPECT_EQ(manager().disconnect("A"), (Result{0, "disconnected A"}));
    EXPECT_EQ(manager().registeredNames(), std::vector<std::string>{"B"});
    EXPECT_EQ(manager().disconnect("A"), (Result{-56, "Device named: A is not connected!"}));
    // The empty name has no message of its own; it is put into the same text, which leaves two
    // spaces after the colon.
    EXPECT_EQ(manager().disconnect(""), (Result{-56, "Device named:  is not connected!"}));
}

TEST_F(DeviceManagerTest, DroppedDeviceConnectAndDisconnectTouchItDirectly) {
    TestKind printers(DeviceType::SelvoranPrinter);
    printers.setPresent({"P1"});
    ASSERT_EQ(manager().connect("P1").code, 0);
    auto device = printers.made()[0];
    // Only the device's state changes here. The registry still holds it, so the next connect meets
    // a registered but unconnected device, not an unknown name.
    device->setConnected(false);

    // connect: the device's own connect() and its answer, whatever it is.
    device->queueConnect({-51, "still gone"});
    EXPECT_EQ(manager().connect("P1"), (Result{-51, "still gone"}));
    EXPECT_EQ(manager().registeredNames(), std::vector<std::string>{"P1"});
    // The queued failure is spent, so the same object now connects. A failed reconnect did not
    // cost the device its registration.
    EXPECT_EQ(manager().connect("P1"), (Result{0, "connected P1"}));
    // Three calls: the first connect, the one answered "still gone" and the one that worked.
    EXPECT_EQ(device->connectCalls(), 3);
    EXPECT_EQ(printers.made().size(), 1u);

    // disconnect: no reconnect first.
    device->setConnected(false);
    EXPECT_EQ(manager().disconnect("P1"), (Result{0, "disconnected P1"}));
    // Still 3, so disconnect does not use the reconnecting lookup. If it did, a device that is out
    // of reach could not be unregistered.
    EXPECT_EQ(device->connectCalls(), 3);
    EXPECT_TRUE(manager().registeredNames().empty());
}

TEST_F(DeviceManagerTest, FactoryMakingNothingAnswersTheReaderText) {
    TestKind printers(DeviceType::SelvoranPrinter);
    printers.setPresent({"P1"});
    // The listing still offers P1, so its kind is found and only the making of the device fails.
    // The reader text is given whatever the kind, here for a printer.
    printers.setFactoryMakesNothing(true);
    EXPECT_EQ(manager().connect("P1"), (Result{-56, "NFCReader is not supported on current device!"}));
}

// ---- which kind a name denotes --------------------------------------------

TEST_F(DeviceManagerTest, KindsAreTriedInOrderAndWholeEntriesMatch) {
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind readers(DeviceType::QRFMini);
    TestKind adapters(DeviceType::BlueSnapSmart);
    TestKind sled(DeviceType::VardaOmnira);
    // The names overlap on purpose: SHARED is listed by printers and readers, Q1 by readers and
    // adapters, and a printer bears the sled's exact name. Each overlap settles one question of
    // precedence below.
    printers.setPresent({"SHARED", "VardaOmnira", "P10"});
    readers.setPresent({"SHARED", "Q1"});
    adapters.setListingAnswer(Result{0, "Scale A\rQ1"});

    EXPECT_EQ(manager().getDeviceType("SHARED"), DeviceType::SelvoranPrinter);
    // The sled's exact name wins over the printer listed under the same name.
    EXPECT_EQ(manager().getDeviceType("VardaOmnira"), DeviceType::VardaOmnira);
    // Readers are tried before adapters here, while the listing of all devices puts adapters
    // before readers. The two orders are separate, and changing one must not change the other.
    EXPECT_EQ(manager().getDeviceType("Q1"), DeviceType::QRFMini);
    EXPECT_EQ(manager().getDeviceType("Scale A"), DeviceType::BlueSnapSmart);
    EXPECT_EQ(manager().getDeviceType("P1"), std::nullopt);  // not a prefix match
    // "Scale A" is one entry although it contains a space; its first word alone matches nothing.
    EXPECT_EQ(manager().getDeviceType("Scale"), std::nullopt);
    EXPECT_EQ(manager().getDeviceType("vardaomnira"), std::nullopt);
    // The sled is taken by name without asking any listing.
    const int before = printers.listingCalls();
    EXPECT_EQ(manager().getDeviceType("VardaOmnira"), DeviceType::VardaOmnira);
    EXPECT_EQ(printers.listingCalls(), before);
}

TEST_F(DeviceManagerTest, LowerCaseSledNameGoesThroughTheListings) {
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind sled(DeviceType::VardaOmnira);
    // Only the exact spelling is reserved for the sled, so a printer may bear the lower-case form
    // and be found by it.
    printers.setPresent({"vardaomnira"});
    EXPECT_EQ(manager().getDeviceType("vardaomnira"), DeviceType::SelvoranPrinter);
}

TEST_F(DeviceManagerTest, FailedListingsContributeNoNames) {
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind adapters(DeviceType::BlueSnapSmart);
    // The text holds the very name looked up below. It would match if the code were ignored, so
    // -80 has to discard the whole answer.
    printers.setListingAnswer(Result{-80, "P1"});
    adapters.setListingAnswer(Result{-99, "Bluetooth offline"});
    EXPECT_EQ(manager().getDeviceType("P1"), std::nullopt);
    // If the text of a failed listing were taken as names, the error message itself could be
    // connected to.
    EXPECT_EQ(manager().connect("Bluetooth offline"),
              (Result{-56, "Device name: Bluetooth offline is not available!"}));
}

TEST_F(DeviceManagerTest, PhoneReaderNeedsSystem11AndItsListing) {
    TestKind phone(DeviceType::iPhone);
    TestKind printers(DeviceType::SelvoranPrinter);
    phone.setListingAnswer(Result{0, "iPhone"});

    struct Case {
        std::string version;
        bool recognised;
    };
    // The versions are compared as numbers: as text, "9" would sort after "11.0". "11.0" and
    // "11.0.0" have to count as the same version.
    for (const Case& c : std::vector<Case>{
             {"10.3.3", false}, {"11.0", true}, {"11.0.0", true}, {"11.4", true}, {"13.0", true}, {"9", false}}) {
        UIKit::UIDevice::currentDevice().setSystemVersion(c.version);
        EXPECT_EQ(manager().getDeviceType("iPhone") == DeviceType::iPhone, c.recognised) << c.version;
        // The factory checks the version for itself and answers null below 11, even when the
        // caller already gives it the iPhone kind.
        EXPECT_EQ(Device::initDevice("iPhone", DeviceType::iPhone) != nullptr, c.recognised) << c.version;
    }

    UIKit::UIDevice::currentDevice().setSystemVersion("13.0");
    EXPECT_EQ(manager().getDeviceType("iphone"), std::nullopt);  // the name is exact
    phone.setListingAnswer(Result{-51, ""});                     // no NFC reading here
    // A recent enough system is not sufficient: the phone's listing must also succeed for its name
    // to be recognised.
    EXPECT_EQ(manager().getDeviceType("iPhone"), std::nullopt);

    // Before 11 the name is matched against the other listings like any name.
    UIKit::UIDevice::currentDevice().setSystemVersion("10.3");
    phone.setListingAnswer(Result{0, "iPhone"});
    printers.setPresent({"iPhone"});
    // The phone's kind would still list the name, but it is not considered below 11, so the
    // printer gets it.
    EXPECT_EQ(manager().getDeviceType("iPhone"), DeviceType::SelvoranPrinter);
}

TEST_F(DeviceManagerTest, FactoryMakesOnlyRegisteredKinds) {
    // All stands for a filter and not for a kind of device, so nothing can be made from it.
    EXPECT_EQ(Device::initDevice("x", DeviceType::All), nullptr);
    EXPECT_EQ(Device::initDevice("x", DeviceType::QRFMini), nullptr);
    TestKind readers(DeviceType::QRFMini);
    auto device = Device::initDevice("Q9", DeviceType::QRFMini);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name(), "Q9");
    EXPECT_EQ(device->deviceType(), DeviceType::QRFMini);
    // Making a device does not connect it. That is a separate step, which is how the manager can
    // leave a device unregistered when its first connect fails.
    EXPECT_FALSE(device->isConnected());
    EXPECT_EQ(static_cast<RecordingDevice&>(*device).connectCalls(), 0);
}

// ---- lookup ---------------------------------------------------------------

TEST_F(DeviceManagerTest, LookupIsExactAndReconnectsOnlyWithoutTheFlag) {
    TestKind printers(DeviceType::SelvoranPrinter);
    // The name holds e-acute as one code point, the bytes C3 A9. The lookup below uses the
    // two-code-point form to show that equality is not byte for byte.
    printers.setPresent({"Caf\xC3\xA9"});
    ASSERT_EQ(manager().connect("Caf\xC3\xA9").code, 0);
    auto device = printers.made()[0];

    EXPECT_EQ(manager().getConnectedDevice("caf\xC3\xA9"), nullptr);  // case counts
    EXPECT_EQ(manager().getConnectedDevice("Cafe\xCC\x81"), device);  // canonically equal
    EXPECT_EQ(manager().getConnectedDevice("Caf\xC3\xA9 "), nullptr);

    device->setConnected(false);
    // The true flag hands back the dropped device as it is. The count stays at 1, the original
    // connect.
    EXPECT_EQ(manager().getConnectedDevice("Caf\xC3\xA9", true), device);
    EXPECT_EQ(device->connectCalls(), 1);

    device->queueConnect({-51, "gone"});
    // Without the flag a dropped device is reconnected first, and a failure gives null. Null
    // therefore does not prove that the name is unregistered.
    EXPECT_EQ(manager().getConnectedDevice("Caf\xC3\xA9"), nullptr);
    EXPECT_EQ(device->connectCalls(), 2);
    EXPECT_EQ(manager().registeredNames().size(), 1u);  // still registered

    EXPECT_EQ(manager().getConnectedDevice("Caf\xC3\xA9"), device);  // reconnected
    EXPECT_TRUE(device->isConnected());
    EXPECT_EQ(device->connectCalls(), 3);
}

TEST_F(DeviceManagerTest, RegistryKeepsConnectOrder) {
    TestKind printers(DeviceType::SelvoranPrinter);
    TestKind readers(DeviceType::QRFMini);
    printers.setPresent({"C", "A"});
    readers.setPresent({"B"});
    // The names are neither in alphabetical order nor grouped by kind, so only connect order gives
    // C, B, A.
    for (const char* name : {"C", "B", "A"}) ASSERT_EQ(manager().connect(name).code, 0);
    EXPECT_EQ(manager().registeredNames(), (std::vector<std::string>{"C", "B", "A"}));
    ASSERT_EQ(manager().disconnect("B").code, 0);
    ASSERT_EQ(manager().connect("B").code, 0);
    // A device connected again joins at the end and does not get its old place back: C, B, A
    // becomes C, A and then C, A, B.
    EXPECT_EQ(manager().registeredNames(), (std::vector<std::string>{"C", "A", "B"}));
}

}  // namespace
