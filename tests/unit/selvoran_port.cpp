// The accessory port: listing, opening, writing, reading, keep-alive, and
// what happens when the link fails.
#include "tests/support/selvoran_rig.h"

#include "Selvoran/Communication/CommPortBT.h"

namespace selvoran_test {
namespace {

using Port = PrinterRig;

std::vector<std::string> serials(const std::optional<std::vector<std::shared_ptr<EA::EAAccessory>>>& list) {
    std::vector<std::string> out;
    if (list)
        for (const auto& a : *list) out.push_back(a->serialNumber());
    return out;
}

TEST_F(Port, ListingByMakerAndProtocol) {
    EXPECT_FALSE(CommPortBT::EnumBTDevices(nullptr)) << "no accessory at all";
    auto other = FakePrinter::attach("Acme", {"com.selvoran.printer"}, "A-1");
    auto list = CommPortBT::EnumBTDevices(nullptr);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());

    auto a = FakePrinter::attach("Amped RF", {"com.selvoran.printer"}, "B-1");
    auto b = FakePrinter::attach("Selvoran Engineering", {"com.selvoran.dongle"}, "B-2");
    auto c = FakePrinter::attach("Selvoran", {"com.selvoran.printer"}, "C-1");   // letter case
    auto d = FakePrinter::attach("SELVORAN ", {"com.selvoran.printer"}, "C-2");  // not exact
    auto e = FakePrinter::attach("SELVORAN", {"com.selvoran.Printer"}, "C-3");   // no printer protocol
    auto f = FakePrinter::attach("SELVORAN", {"com.vendor.x", "com.selvoran.nx3alt"}, "B-3");
    EXPECT_EQ(serials(CommPortBT::EnumBTDevices(nullptr)), (std::vector<std::string>{"B-1", "B-2", "B-3"}));

    // The protocol the port opens is the one the listing went by.
    EXPECT_EQ(CommPortBT::PrinterProtocolFor(*f->link->accessory()), std::optional<std::string>("com.selvoran.nx3alt"));
    EXPECT_FALSE(CommPortBT::PrinterProtocolFor(*e->link->accessory()));
    EXPECT_EQ(Selvoran::PrinterProtocols().size(), 6u);
    auto port = CommPortBT::create();
    auto acc = f->link->accessory();
    const int id = onMain([&] { return port->BluetoothConnect(acc, nullptr); });
    EXPECT_EQ(id, 168);
    EXPECT_EQ(port->protocolString(), "com.selvoran.nx3alt");
    EXPECT_FALSE(port->isDongle());
    onMain([&] {
        port->Close(nullptr);
        return 0;
    });

    // Without a printer protocol nothing is opened.
    SelvoranLibError err;
    auto accE = e->link->accessory();
    EXPECT_EQ(onMain([&] { return port->BluetoothConnect(accE, &err); }), 0);
    EXPECT_EQ(err.code, 8);
    EXPECT_EQ(err.description, "Open BT Error");
    EXPECT_EQ(err.failureReason, "Init Communication Error");

    auto accB = b->link->accessory();
    EXPECT_EQ(onMain([&] { return port->BluetoothConnect(accB, nullptr); }), 168);
    EXPECT_TRUE(port->isDongle());
    onMain([&] {
        port->Close(nullptr);
        return 0;
    });
    for (auto* p : {&other, &a, &b, &c, &d, &e, &f}) (*p)->link->detach();
    advance(100ms);
}

TEST_F(Port, WritesInChunksAndRefusesAnEmptyBlock) {
    fake = FakePrinter::attach();
    auto port = CommPortBT::create();
    auto acc = fake->link->accessory();
    ASSERT_EQ(onMain([&] { return port->BluetoothConnect(acc, nullptr); }), 168);
    fake->clearLog();
    Bytes block(12000);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>('a' + i % 26);
    SelvoranLibError err;
    EXPECT_TRUE(onMain([&] { return port->WriteDataToDevice(block, &err); }));
    EXPECT_FALSE(err.isSet());
    advance(50ms);
    EXPECT_EQ(fake->chunks(), (std::vector<std::size_t>{5120, 5120, 1760}));
    EXPECT_EQ(fake->log(), block);

    // A far end that takes less than offered still gets everything.
    fake->clearLog();
    fake->link->setMaxWriteChunk(1000);
    EXPECT_TRUE(onMain([&] { return port->WriteDataToDevice(block, &err); }));
    advance(50ms);
    EXPECT_EQ(fake->log(), block);
    fake->link->setMaxWriteChunk(0);

    EXPECT_FALSE(onMain([&] { return port->WriteDataToDevice(Bytes{}, &err); }));
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.description, "Write Error");

    // No space for the write time-out: the rest is not sent.
    fake->link->setWritesStalled(true);
    Dispatch::Duration took{};
    EXPECT_FALSE(onMain([&] { return port->WriteDataToDevice(block, &err); }, 200s, &took));
    EXPECT_EQ(err.code, 4);
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 2s);
    fake->link->setWritesStalled(false);
    onMain([&] {
        port->Close(nullptr);
        return 0;
    });
}

TEST_F(Port, ReadsWhatArrivedOrTimesOut) {
    fake = FakePrinter::attach();
    auto port = CommPortBT::create();
    auto acc = fake->link->accessory();
    ASSERT_EQ(onMain([&] { return port->BluetoothConnect(acc, nullptr); }), 168);
    fake->link->send("com.selvoran.printer", Bytes{1, 2, 3, 4});
    advance(50ms);
    SelvoranLibError err;
    Dispatch::Duration took{};
    EXPECT_FALSE(onMain([&] { return port->WriteDataForResponse(Bytes{0x55}, 6, &err); }, 200s, &took));
    EXPECT_FALSE(err.isSet());
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 3s);
    // The four bytes stayed; a read for whatever has arrived takes them all.
    EXPECT_EQ(onMain([&] { return port->ReadDataFromDevice(&err); }), (Bytes{1, 2, 3, 4}));
    fake->link->send("com.selvoran.printer", Bytes{9}, 300ms);
    EXPECT_EQ(onMain([&] { return port->WriteDataForResponse(Bytes{0x55}, 0, &err); }), std::optional<Bytes>(Bytes{9}));
    // A read ends as soon as the bytes it waits for are in, not at the end
    // of its 0.1 s step; a part of them does not end it.
    for (const Dispatch::Duration late : {10ms, 250ms}) {
        fake->link->send("com.selvoran.printer", Bytes{7}, late);
        fake->link->send("com.selvoran.printer", Bytes{8}, late + 20ms);
        EXPECT_EQ(onMain([&] { return port->WriteDataForResponse(Bytes{0x55}, 2, &err); }, 200s, &took),
                  std::optional<Bytes>(Bytes({7, 8})));
        EXPECT_GE(took, late + 20ms);
        EXPECT_LT(took, late + 50ms) << "a reply " << late.count() / 1000000 << " ms late";
    }
    onMain([&] {
        port->Close(nullptr);
        return 0;
    });
}

TEST_F(Port, ClosedAndNeverOpenedPorts) {
    auto port = CommPortBT::create();
    SelvoranLibError err;
    onMain([&] {
        port->Close(&err);
        return 0;
    });
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(err.description, "Communication Closed");
    EXPECT_FALSE(onMain([&] { return port->WriteDataToDevice(Bytes{1}, &err); }));
    EXPECT_EQ(err.description, "Communication Closed");
    EXPECT_FALSE(port->IsCommunicationOpen(&err));
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(port->GetPortType(), 0);
    EXPECT_EQ(port->GetPortMaxPacketSize(), 5120);
    EXPECT_EQ(port->GetReadTimeout(), 2000);
    EXPECT_EQ(port->GetWriteTimeout(), 1000);
    EXPECT_EQ(port->GetConnectTimeout(), 5000);
}

TEST_F(Port, OpenThatNeverCompletes) {
    fake = FakePrinter::attach();
    fake->link->setOpenHeld(true);
    auto port = CommPortBT::create();
    auto acc = fake->link->accessory();
    SelvoranLibError err;
    Dispatch::Duration took{};
    EXPECT_EQ(onMain([&] { return port->BluetoothConnect(acc, &err); }, 200s, &took), 0);
    EXPECT_EQ(err.code, 8);
    EXPECT_EQ(err.description, "Wait Open BT Error");
    EXPECT_GT(took, 5s);
    EXPECT_LT(took, 6s);
    EXPECT_FALSE(port->hasSession());
    fake->link->setOpenHeld(false);
}

// A link that fails or ends releases the session at once, and the port (or
// a new one) connects again afterwards.
TEST_F(Port, FailedOrEndedStreamsAreReleased) {
    fake = FakePrinter::attach();
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "error" : "end");
        auto port = CommPortBT::create();
        auto acc = fake->link->accessory();
        ASSERT_EQ(onMain([&] { return port->BluetoothConnect(acc, nullptr); }), 168);
        advance(1s);
        EXPECT_TRUE(port->keepAliveRunning());
        const int closedBefore = fake->get(&FakePrinter::sessionsClosed);

        // The link goes while a read waits: the read ends with an error at
        // its next pass instead of running on to its time-out.
        fake->set(&FakePrinter::statusReply, std::optional<Bytes>());
        std::optional<Bytes> reply;
        SelvoranLibError err;
        auto done = startOnMain([&] { reply = port->WriteDataForResponse(Bytes{0x10, 0x04, 0x14}, 6, &err); });
        advance(300ms);
        if (fail) fake->link->failStreams();
        else fake->link->endStreams();
        EXPECT_TRUE(advanceUntil([&] { return done->load(); }, 500ms));
        EXPECT_FALSE(reply);
        EXPECT_EQ(err.code, 4);
        EXPECT_EQ(err.description, "Communication Error");

        EXPECT_EQ(port->commPortStatus(), 0);
        EXPECT_FALSE(port->hasSession());
        EXPECT_FALSE(port->keepAliveRunning());
        advance(100ms);
        EXPECT_EQ(fake->get(&FakePrinter::sessionsClosed), closedBefore + 1);
        EXPECT_FALSE(onMain([&] { return port->WriteDataToDevice(Bytes{1}, &err); }));
        EXPECT_EQ(err.description, "Communication Closed");

        // Connecting again works, on the same port.
        fake->set(&FakePrinter::statusReply, std::optional<Bytes>(Bytes{0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(onMain([&] { return port->BluetoothConnect(acc, &err); }), 168);
        EXPECT_FALSE(err.isSet());
        EXPECT_TRUE(onMain([&] { return port->WriteDataToDevice(Bytes{1}, &err); }));
        onMain([&] {
            port->Close(nullptr);
            return 0;
        });
    }
}

TEST_F(Port, AccessoryGoneClosesThePort) {
    fake = FakePrinter::attach();
    auto port = CommPortBT::create();
    auto acc = fake->link->accessory();
    ASSERT_EQ(onMain([&] { return port->BluetoothConnect(acc, nullptr); }), 168);
    fake->link->detach();
    EXPECT_TRUE(advanceUntil([&] { return !port->hasSession(); }, 1s));
    EXPECT_FALSE(port->keepAliveRunning());
    SelvoranLibError err;
    EXPECT_FALSE(port->IsCommunicationOpen(&err));
    EXPECT_EQ(err.description, "Communication Closed");
}

TEST_F(Port, KeepAliveOnAQuietLink) {
    fake = FakePrinter::attach();
    auto port = CommPortBT::create();
    auto acc = fake->link->accessory();
    ASSERT_EQ(onMain([&] { return port->BluetoothConnect(acc, nullptr); }), 168);
    fake->clearLog();
    const auto start = Dispatch::Clock::now();
    ASSERT_TRUE(advanceUntil([&] { return !fake->log().empty(); }, 40s));
    const auto first = Dispatch::Clock::now() - start;
    EXPECT_GE(first, 30s);
    EXPECT_LE(first, 35500ms);
    EXPECT_EQ(fake->log(), (Bytes{0x00, 0x18}));
    fake->clearLog();
    const auto again = Dispatch::Clock::now();
    ASSERT_TRUE(advanceUntil([&] { return !fake->log().empty(); }, 40s));
    EXPECT_GE(Dispatch::Clock::now() - again, 30s);
    EXPECT_LE(Dispatch::Clock::now() - again, 35500ms);

    // Traffic holds it back.
    fake->clearLog();
    for (int i = 0; i < 4; ++i) {
        advance(20s);
        onMain([&] { return port->WriteDataToDevice(Bytes{'.'}, nullptr); });
    }
    // The far end takes the last byte on its own context: give it real time.
    Dispatch::runMainQueueUntil([&] { return fake->log().size() >= 4; }, 5s);
    EXPECT_EQ(fake->log(), (Bytes{'.', '.', '.', '.'}));

    // A port nobody holds any more closes itself; the keep-alive does not
    // keep it alive.
    std::weak_ptr<CommPortBT> weak = port;
    port.reset();
    advance(6s);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(fake->link->sessionOpen("com.selvoran.printer"));
}

}  // namespace
}  // namespace selvoran_test
