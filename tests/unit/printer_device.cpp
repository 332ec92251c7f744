// The receipt printer device against the simulated printer, attached through
// the accessory stand-in, on the virtual clock. A thread of the fixture is the
// main thread (the library's calls run there and wait for the printer by
// running the main run loop); each device operation runs on a calling thread
// of its own, as the host's calls do, while the test thread steps the clock.
#include <gtest/gtest.h>

#include "tests/support/DeviceTest.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Printers/LibraryLock.h"
#include "Simulator/Printer/PrinterSimulator.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Printer/SelvoranPrinterDevice.h"

using namespace std::chrono_literals;
using Dispatch::Clock;

namespace {

// Success carries the text "0", so a getter or a listing that answers Result{0, ""} or Result{0,
// "left"} is not equal to kOk; such tests spell out the expected Result.
const Result kOk{0, "0"};
// Serial of a printer made with the default sim::PrinterConfig. The helpers below take it as their
// default name, so addPrinter() followed by connected() or registered() meet on the same printer.
const std::string kSerial = "PRN-0001";

}  // namespace

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace. That is why the unnamed namespace is closed above it and opened again below; inside
// it, a failed comparison would print raw bytes in place of code and text.
void PrintTo(const Result& r, std::ostream* os) { *os << "(" << r.code << ", \"" << r.text << "\")"; }

namespace {

// Far end that drops whatever it receives. It is enough for accessories that must be present and
// listed but are not meant to be opened.
struct NoAccessory : EA::AccessoryFarEnd {
    void received(const std::string&, std::span<const std::uint8_t>) override {}
};

// The main queue runs on a thread of its own here, as in the host.
class PrinterDevice : public DeviceTest {
protected:
    // Starts the main queue's thread and holds the test back until that thread has run a first
    // block. Without the wait, a test could step the clock before anything serves the main queue.
    // The flag is captured by reference, which holds because this method does not return before
    // the block has set it.
    void SetUp() override {
        DeviceTest::SetUp();
        mainThread_ = std::thread([] { Dispatch::runMainQueue(); });
        std::atomic<bool> up{false};
        Dispatch::Queue::main().async([&] { up = true; });
        while (!up) std::this_thread::yield();
    }

    // The order matters. Devices are disconnected while the main queue still runs and the clock
    // can still be stepped, since call() needs both for an operation that waits. Then the
    // accessories go, and the main queue is stopped last, so that nothing of this test is still at
    // work when the next one begins.
    void TearDown() override {
        for (const auto& name : DeviceManager::shared().registeredNames())
            call([&] { return DeviceManager::shared().disconnect(name); });
        // Covers devices made by device() and connected(), which the manager does not know. One
        // that never connected does no harm here, as disconnecting without a printer succeeds.
        for (auto& d : devices_) call([&] { return d->disconnect(); });
        devices_.clear();
        DeviceManager::shared().resetForTesting();
        for (auto& p : printers_) p->detach();
        for (auto& l : others_) l->detach();
        // Gives the blocks and timers set off by the detaches a second of virtual time while the
        // main thread can still run them.
        advance(1s);
        printers_.clear();
        others_.clear();
        Dispatch::stopMainQueue();
        mainThread_.join();
        // Comes after the join, when the main thread can no longer take blocks, so what is left in
        // the queues is dropped and does not run in the next test.
        Dispatch::discardPending();
        DeviceTest::TearDown();
    }

    // Moves in whole steps, so a duration that is no multiple of 10 ms is rounded up: 25ms makes
    // three steps, 30 ms in all. A zero duration does not move the clock.
    static void advance(Dispatch::Duration d) {
        for (Dispatch::Duration t{}; t < d; t += 10ms) Clock::advance(10ms);
    }

    // Steps the clock in 10 ms until `pred` holds. It gives up once `limit`
    // of virtual time and 5 s of real time have both passed: the clock can
    // run far ahead of a calling thread that a busy machine has not yet
    // scheduled.
    static bool advanceUntil(const std::function<bool()>& pred, Dispatch::Duration limit = 30s) {
        const auto realStart = std::chrono::steady_clock::now();
        // The predicate is asked before the first step, so a condition that already holds costs no
        // virtual time. Tests that measure time or keep a late answer pending depend on this.
        for (Dispatch::Duration t{};; t += 10ms) {
            if (pred()) return true;
            // Both limits must have passed. With limit 2s on an idle machine the virtual part is
            // over in a moment, and the loop goes on stepping until 5 s of real time are gone. The
            // clock may therefore end far beyond `limit` when the condition does not come true.
            if (t >= limit && std::chrono::steady_clock::now() - realStart >= 5s) return pred();
            Clock::advance(10ms);
        }
    }

    // Waits without moving the clock, for up to 2 s of real time.
    static bool waitInRealTime(const std::function<bool()>& pred) {
        for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
        return pred();
    }

    // Starts `operation` on a calling thread of its own.
    struct Pending {
        std::thread thread;
        std::shared_ptr<std::optional<Result>> result = std::make_shared<std::optional<Result>>();
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    };
    static Pending start(std::function<Result()> operation) {
        Pending p;
        // The thread gets its own copies of both shared pointers. It writes the result first and
        // the atomic flag second, so whoever sees the flag true also sees the finished result.
        // Swapping the two would let finish() read a result still being written.
        p.thread = std::thread([operation = std::move(operation), result = p.result, done = p.done] {
            *result = operation();
            *done = true;
        });
        return p;
    }
    // Steps the clock until the operation has answered.
    static Result finish(Pending& p, Dispatch::Duration limit = 120s) {
        // An EXPECT and not an ASSERT: the join below has to happen even after a timeout, and
        // ASSERT could not be used in a function that returns a value.
        EXPECT_TRUE(advanceUntil([&] { return p.done->load(); }, limit)) << "the operation did not return";
        p.thread.join();  // bounded: every wait in it ends at the real-time guard
        return p.result->value_or(Result{-999, "no answer"});
    }
    // Runs an operation to its end from the test thread. Calling a waiting operation directly
    // would block the very thread that steps the clock, and the printer's answer would not come.
    // Operations that need no exchange with the printer, such as the font setters, are called
    // without it.
    static Result call(std::function<Result()> operation) {
        Pending p = start(std::move(operation));
        return finish(p);
    }

    std::shared_ptr<sim::PrinterSimulator> addPrinter(sim::PrinterConfig config = {}) {
        auto printer = sim::PrinterSimulator::create(config);
        printer->attach();
        // Two steps of the clock for the attach to become known before the test goes on. A printer
        // returned from here can be listed or connected at once.
        advance(20ms);
        printers_.push_back(printer);
        return printer;
    }

    // Adds an accessory with no printer behind it, to check what the listing and the connect pass
    // over. The link and its far end are both kept in the fixture: TearDown detaches the link, and
    // the far end lives as long as the test.
    void addAccessory(const std::string& manufacturer, std::vector<std::string> protocols, const std::string& serial) {
        EA::AccessoryInfo info;
        info.name = "Accessory";
        info.manufacturer = manufacturer;
        info.serialNumber = serial;
        info.protocolStrings = std::move(protocols);
        auto far = std::make_shared<NoAccessory>();
        farEnds_.push_back(far);
        auto link = EA::AccessoryLink::create(info, far);
        link->attach();
        advance(20ms);
        others_.push_back(link);
    }

    // Makes a device without connecting it and without telling the manager, so lookups through
    // DeviceManager do not find it. It is remembered so that TearDown can disconnect it.
    std::shared_ptr<SelvoranPrinterDevice> device(const std::string& name = kSerial) {
        auto d = SelvoranPrinterDevice::init(name, DeviceType::SelvoranPrinter);
        devices_.push_back(d);
        return d;
    }

    // A failed connect is reported but does not stop the test, because the check sits in a helper;
    // the device is returned either way.
    std::shared_ptr<SelvoranPrinterDevice> connected(const std::string& name = kSerial) {
        auto d = device(name);
        EXPECT_EQ(call([&] { return d->connect(); }), kOk);
        return d;
    }

    // Connects through the manager, as Orvitane_Connect does.
    std::shared_ptr<SelvoranPrinterDevice> registered(const std::string& name = kSerial) {
        EXPECT_EQ(call([&] { return DeviceManager::shared().connect(name); }), kOk);
        // The cast gives null when the manager has no such device or one of another kind. Tests
        // that go on to use the pointer check it with ASSERT_TRUE first.
        return std::dynamic_pointer_cast<SelvoranPrinterDevice>(DeviceManager::shared().getConnectedDevice(name, true));
    }

    Result print(const std::shared_ptr<SelvoranPrinterDevice>& d, const std::string& text, bool buffer = false) {
        return call([&] { return d->printText(text, buffer); });
    }

    std::vector<std::shared_ptr<sim::PrinterSimulator>> printers_;
    std::vector<std::shared_ptr<EA::AccessoryLink>> others_;
    std::vector<std::shared_ptr<NoAccessory>> farEnds_;
    // Holds the devices made directly through device(). Those made by registered() belong to the
    // manager, which is why TearDown needs a loop for either kind.
    std::vector<std::shared_ptr<SelvoranPrinterDevice>> devices_;
    std::thread mainThread_;
};

// ---- listing and connect --------------------------------------------------------

TEST_F(PrinterDevice, ListsPrinterAccessoriesByTheProtocolsThePortOpens) {
    EXPECT_EQ(SelvoranPrinterDevice::getAvailableDevices(), (Result{0, ""})) << "no accessory at all";
    sim::PrinterConfig alt;
    alt.serialNumber = "ALT";
    alt.protocolStrings = {"com.selvoran.printeralt"};
    addPrinter(alt);
    sim::PrinterConfig two;
    two.serialNumber = "TWO";
    // Two protocols on one printer must still give one entry in the list.
    two.protocolStrings = {"com.selvoran.nx3", "com.selvoran.printer"};
    addPrinter(two);
    // This protocol differs from TWO's second one just by its capital S, and the expected list has
    // no CASE in it: protocol strings are compared with their case.
    addAccessory("SELVORAN", {"com.Selvoran.printer"}, "CASE");
    addAccessory("Tavrix", {"com.tavrix.varda.pro.bar"}, "SLED");
    // Names are joined by a carriage return with none at the end, in a text that is empty when
    // there is nothing to list.
    EXPECT_EQ(SelvoranPrinterDevice::getAvailableDevices(), (Result{0, "ALT\rTWO"}));

    // Each one listed is one the port opens.
    EXPECT_EQ(call([] { return DeviceManager::shared().connect("ALT"); }), kOk);
    EXPECT_EQ(call([] { return DeviceManager::shared().connect("TWO"); }), kOk);
    EXPECT_EQ(SelvoranPrinterDevice::getAvailableDevices(), (Result{0, ""})) << "registered printers are left out";
}

// The accessories pile up through this test, so the order of the steps is part of it: the same
// device first sees nothing, then an accessory that is no printer, and at the end its own printer.
TEST_F(PrinterDevice, ConnectFailures) {
    auto d = device();
    const Result none = call([&] { return d->connect(); });
    EXPECT_EQ(none.code, -80) << "no accessory at all";

    // The serial is the one asked for but the protocol is not a printer's. That gives -51, where
    // an empty bus or an unknown serial gives -80.
    addAccessory("Tavrix", {"com.tavrix.varda.pro.bar"}, kSerial);
    EXPECT_EQ(call([&] { return d->connect(); }), (Result{-51, "Device is not connected"}));

    addPrinter();
    // PRN-0001 is attached by now, so this refusal shows that serial numbers are compared with
    // their case.
    EXPECT_EQ(call([&] { return device("prn-0001")->connect(); }), (Result{-80, "Device not found"}));

    // A printer that identifies as no model of the table.
    sim::PrinterConfig unknown;
    unknown.serialNumber = "ODD";
    unknown.printerId = 4;
    addPrinter(unknown);
    auto odd = device("ODD");
    const Result refused = call([&] { return odd->connect(); });
    EXPECT_EQ(refused.code, -80);
    EXPECT_FALSE(refused.text.empty());
    EXPECT_FALSE(odd->isConnected());
    // The printer was reached and then turned down. The device must not keep the half-opened
    // printer object, or later calls would take it for a connected one.
    EXPECT_FALSE(odd->printer());

    // The device that failed twice above connects once its printer is there, although the other
    // accessory with the same serial is still attached.
    EXPECT_EQ(call([&] { return d->connect(); }), kOk);
    EXPECT_TRUE(d->isConnected());
}

TEST_F(PrinterDevice, DisconnectWithoutPrinterSucceeds) {
    auto d = device();
    EXPECT_EQ(call([&] { return d->disconnect(); }), kOk);
    EXPECT_FALSE(d->isConnected());
}

// ---- status --------------------------------------------------------------------------

TEST_F(PrinterDevice, StatusNamesTheMostPressingCondition) {
    auto printer = addPrinter();
    auto d = connected();
    EXPECT_EQ(call([&] { return d->getStatus(); }), kOk);

    struct Case {
        const char* flags;
        Result answer;
    };
    // Flags of one row are joined by a carriage return, and a row replaces the flags of the row
    // before. The pairs at the end fix the ranking: an open cover goes before missing paper,
    // rolling before spooling, and near paper end gives way to a ticket waiting, so -34 is
    // answered although -25 is the smaller number.
    const Case cases[] = {
        {"StsCUTERROR", {-20, "CUTTER ERROR"}},
        {"StsEEPROMERROR", {-21, "EEPROM ERROR"}},
        {"StsFFPRESSED", {-22, "FFPRESSED"}},
        {"StsHLVOLT", {-23, "OVERVOLTAGE"}},
        {"StsLFPRESSED", {-24, "LFPRESSED"}},
        {"StsNOHEAD", {-26, "HEAD UP"}},
        {"StsNOCOVER", {-27, "COVER OPEN"}},
        {"StsNOPAPER", {-28, "NO PAPER"}},
        {"StsOVERTEMP", {-29, "OVERTEMPERATURE"}},
        {"StsPAPERJAM", {-30, "PAPER JAM"}},
        {"StsPAPERROLLING", {-31, "PAPER ROLLING"}},
        {"StsRAMERROR", {-32, "RAM ERROR"}},
        {"StsSPOOLING", {-33, "SPOOLING"}},
        {"StsTICKETOUT", {-34, "TICKET OUT"}},
        {"StsNEARENDPAP", {-25, "NEAR PAPER END"}},
        {"StsNOPAPER\rStsNOCOVER", {-27, "COVER OPEN"}},
        {"StsPAPERROLLING\rStsSPOOLING", {-31, "PAPER ROLLING"}},
        {"StsNEARENDPAP\rStsTICKETOUT", {-34, "TICKET OUT"}},
    };
    for (const Case& c : cases) {
        // Stops the table if the simulator does not take the flags, since the answer would then be
        // judged against the wrong state.
        ASSERT_TRUE(printer->setStatusFlags(c.flags)) << c.flags;
        EXPECT_EQ(call([&] { return d->getStatus(); }), c.answer) << c.flags;
    }
}

TEST_F(PrinterDevice, StatusWithoutPrinterOrWithoutAnswer) {
    auto d = device();
    EXPECT_EQ(call([&] { return d->getStatus(); }), (Result{-80, "Printer is not connected"}));

    auto printer = addPrinter();
    EXPECT_EQ(call([&] { return d->connect(); }), kOk);
    sim::PrinterFaultPlan silence;
    silence.kind = sim::PrinterFault::Missing;
    // Without a count the fault is used up by one request, so the second getStatus() below is
    // answered normally. It also shows that a request without an answer does not leave the device
    // stuck.
    printer->injectFault(sim::PrinterRequest::Status, silence);
    const Result silent = call([&] { return d->getStatus(); });
    // Just the code is compared with an exact value, as in other places where the text is not the
    // device's own.
    EXPECT_EQ(silent.code, -80);
    EXPECT_EQ(call([&] { return d->getStatus(); }), kOk) << "the next request is answered again";
}

// Builds the error by hand and needs no printer. The text comes from the failure reason when there
// is no description, and from a fixed sentence when there is neither.
TEST_F(PrinterDevice, ErrorTextRules) {
    SelvoranLibError reasonOnly;
    reasonOnly.domain = "SelvoranError";
    reasonOnly.code = 3;
    reasonOnly.failureReason = "Printer is not connected";
    EXPECT_EQ(SelvoranPrinterDevice::errorText(reasonOnly), "Printer is not connected");
    EXPECT_EQ(SelvoranPrinterDevice::plainDescription(reasonOnly), "");
    reasonOnly.failureReason = std::nullopt;
    EXPECT_EQ(SelvoranPrinterDevice::errorText(reasonOnly), "Error description is not available");
    // An empty reason counts as a reason: the answer is the empty text and not the fixed sentence
    // that nullopt gives.
    reasonOnly.failureReason = "";
    EXPECT_EQ(SelvoranPrinterDevice::errorText(reasonOnly), "");
    // The reason is still the empty string here, and the description is taken over it.
    reasonOnly.description = "Write Error";
    EXPECT_EQ(SelvoranPrinterDevice::errorText(reasonOnly), "Write Error");
}

// ---- printing text -----------------------------------------------------------------

TEST_F(PrinterDevice, PrintsAccentedTextThatThePrinterDecodes) {
    auto printer = addPrinter();
    auto d = connected();
    EXPECT_EQ(print(d, "Aé"), kOk);
    // These letters take two bytes each in UTF-8 but must reach the printer as single characters.
    // The simulator decodes the bytes it received, so the comparison fails if the encoding and the
    // printer's code page do not agree.
    EXPECT_EQ(print(d, "Grüße, señor: å ö ñ ç Ø ¿ ½ þ"), kOk);
    const sim::Receipt receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 2u);
    EXPECT_EQ(receipt.lines[0].text(), "Aé");
    EXPECT_EQ(receipt.lines[1].text(), "Grüße, señor: å ö ñ ç Ø ¿ ½ þ");
}

TEST_F(PrinterDevice, LineEndsAndBufferMode) {
    auto printer = addPrinter();
    auto d = connected();
    // Counts the 0x0A bytes received since the last call. It settles first, so bytes still under
    // way are counted, and clears afterwards, so the next count starts from zero. It suits text
    // jobs, where 0x0A stands for nothing but a line feed.
    auto lineFeeds = [&] {
        printer->settle();
        int n = 0;
        for (std::uint8_t b : printer->receivedBytes()) n += b == 0x0A;
        printer->clearReceived();
        return n;
    };
    // Result unused on purpose: this call clears away what the connect sent, so the counts below
    // belong to the prints alone.
    lineFeeds();
    EXPECT_EQ(print(d, "one", true), kOk);
    EXPECT_EQ(lineFeeds(), 0) << "buffer mode feeds no line";
    EXPECT_EQ(print(d, "two"), kOk);
    EXPECT_EQ(lineFeeds(), 1);
    EXPECT_EQ(print(d, "a\r\nb"), kOk);
    EXPECT_EQ(lineFeeds(), 3) << "a carriage return and a line feed are two line feeds, then the closing one";
    const sim::Receipt receipt = printer->takeReceipt();
    std::vector<std::string> lines;
    for (const auto& l : receipt.lines) lines.push_back(l.text());
    // "one" was printed without a line feed, so it shares a line with "two". The empty line
    // between "a" and "b" gives no entry of its own and shows up just in the distance checked
    // below.
    ASSERT_EQ(lines, (std::vector<std::string>{"onetwo", "a", "b"}));
    EXPECT_GE(receipt.lines[2].top - receipt.lines[1].top, 2 * receipt.lines[1].height) << "an empty line between";
}

TEST_F(PrinterDevice, RefusesTextOutsideThePrintableSetBeforeAnythingElse) {
    const Result encoding{-35, "Text contains characters outside Extended ASCII character set"};
    // ÿ is refused while þ, one code point lower, is printed at the end of the test, which fixes
    // the upper edge of the set. The combining accent is refused although "é" as one character
    // prints: the text is not composed first. The NUL row passes its length, because a plain
    // literal would end at the NUL and be an accepted "a".
    const std::vector<std::string> refused = {
        "\xC3\xBF",                  // ÿ, U+00FF
        "price 5 \xE2\x82\xAC",      // the euro sign
        "e\xCC\x81",                 // e and a combining acute accent
        "\xF0\x9F\x98\x80\xC3\xBF",  // beyond 16 bits, then ÿ
        "\x1B"
        "p0",  // ESC p: opens the drawer
        "cut\x1D"
        "V1",            // GS V: cuts
        "\x1B@",         // ESC @: resets
        "\x10\x14\x01",  // DLE DC4
        "\x1C"
        "p",                     // FS
        "x\x18",                 // CAN
        std::string("a\0b", 3),  // NUL
        "\x7F\xFF",              // not UTF-8
    };
    // Not even connected: the text is refused before the printer is asked.
    auto idle = device();
    // An unconnected device would answer -80 if it looked for its printer first; -35 shows that
    // the text is checked before that.
    for (const auto& text : refused) EXPECT_EQ(print(idle, text), encoding) << text;

    auto printer = addPrinter();
    auto d = connected();
    printer->settle();
    // Settling and clearing remove the commands of the connect, so what the log holds afterwards
    // comes from the refused prints.
    printer->clearLog();
    for (const auto& text : refused) EXPECT_EQ(print(d, text), encoding) << text;
    printer->settle();
    // Nothing was sent, not even a status request (a keep-alive may be).
    for (const auto& received : printer->commandLog())
        EXPECT_EQ(received.command.op, sim::PrinterOp::KeepAlive) << received.command.name;

    EXPECT_EQ(print(d, "tab\there \xC3\xBE"), kOk) << "tab and þ (U+00FE) are text";
}

// The gate is narrower than getStatus(): some conditions that getStatus() reports with a code of
// their own still let a print through.
TEST_F(PrinterDevice, PrintGateFollowsTheStatus) {
    auto printer = addPrinter();
    auto d = connected();
    printer->setStatusFlags("StsNOPAPER");
    EXPECT_EQ(print(d, "refused"), (Result{-28, "NO PAPER"}));
    printer->setStatusFlags("StsSPOOLING");
    EXPECT_EQ(print(d, "refused"), (Result{-33, "SPOOLING"}));
    // Refused text must not lie in the printer either, where it would come out with the next job.
    EXPECT_TRUE(printer->takeReceipt().lines.empty());

    // Near paper end and paper rolling answer -25 and -31 in getStatus(), yet printing goes on
    // under them and answers kOk.
    printer->setStatusFlags("StsNEARENDPAP");
    EXPECT_EQ(print(d, "near the end"), kOk);
    printer->setStatusFlags("StsPAPERROLLING");
    EXPECT_EQ(print(d, "rolling"), kOk);
    printer->setStatusFlags("");
    EXPECT_EQ(print(d, "paper back"), kOk);
    std::vector<std::string> lines;
    for (const auto& l : printer->takeReceipt().lines) lines.push_back(l.text());
    // The two refused texts are missing here too: they were dropped, not held back until the paper
    // returned.
    EXPECT_EQ(lines, (std::vector<std::string>{"near the end", "rolling", "paper back"}));

    EXPECT_EQ(print(device("other"), "x"), (Result{-80, "Printer is not connected"}));
}

TEST_F(PrinterDevice, FontSettingsReachThePrinter) {
    auto printer = addPrinter();
    auto d = connected();
    // The setters run on the test thread without call(), as they exchange nothing with the
    // printer. Their values reach it with the next print, which is why the checks below look at
    // printed lines.
    EXPECT_EQ(d->setFontBold(true), kOk);
    EXPECT_EQ(d->setFontUnderline(true), kOk);
    EXPECT_EQ(print(d, "bold underlined"), kOk);
    // Between the jobs the settings are reset, so a style seen on a later line was set for that
    // line and not carried over.
    EXPECT_EQ(d->setFontReset(), kOk);
    EXPECT_EQ(d->setFontType("NARROW"), kOk);
    EXPECT_EQ(d->setFontItalic(true), kOk);
    EXPECT_EQ(d->setFontWidth(Number{1}), kOk);
    EXPECT_EQ(d->setFontHeight(Number{2}), kOk);
    EXPECT_EQ(d->setFontAlignment("Right"), kOk);
    EXPECT_EQ(print(d, "narrow italic"), kOk);
    EXPECT_EQ(d->setFontReset(), kOk);
    EXPECT_EQ(d->setFontSize(Number{3}), kOk);
    EXPECT_EQ(d->setFontAlignment("center"), kOk);
    EXPECT_EQ(print(d, "big"), kOk);
    EXPECT_EQ(d->setFontReset(), kOk);
    EXPECT_EQ(print(d, "plain"), kOk);

    const sim::Receipt receipt = printer->takeReceipt();
    ASSERT_EQ(receipt.lines.size(), 4u);
    // at(0) throws if a line has no text run, which fails the test instead of reading past the
    // end.
    auto style = [&](std::size_t i) { return receipt.lines[i].runs.at(0).style; };
    EXPECT_TRUE(style(0).bold);
    EXPECT_TRUE(style(0).underline);
    EXPECT_EQ(receipt.lines[0].justification, 0);
    EXPECT_TRUE(style(1).fontB);
    EXPECT_TRUE(style(1).italic);
    // A setting counts from 0 and the printed magnification from 1: width 1 prints twice as wide,
    // height 2 three times as high, and size 3 below gives 4 by 4.
    EXPECT_EQ(style(1).width, 2);
    EXPECT_EQ(style(1).height, 3);
    // The simulator reports justification as 0 for left, 1 for centre and 2 for right.
    EXPECT_EQ(receipt.lines[1].justification, 2);
    EXPECT_EQ(style(2).width, 4);
    EXPECT_EQ(style(2).height, 4);
    EXPECT_EQ(receipt.lines[2].justification, 1);
    // Compared with a default TextStyle as a whole, so a style attribute that the reset misses
    // fails the test.
    EXPECT_EQ(style(3), sim::TextStyle{});
    EXPECT_EQ(receipt.lines[3].text(), "plain");
}

// ---- font getters and setters ----------------------------------------------------------

TEST_F(PrinterDevice, FontGettersAndSetters) {
    auto d = device();  // no printer needed
    EXPECT_EQ(d->getFontType(), (Result{0, "wide"}));
    // The size getter gives width and height in one text, parted by a carriage return.
    EXPECT_EQ(d->getFontSize(), (Result{0, "0\r0"}));
    EXPECT_EQ(d->getFontAlignment(), (Result{0, "left"}));
    EXPECT_EQ(d->getFontBold(), (Result{0, "False"}));

    EXPECT_EQ(d->setFontType("NARROW"), kOk);
    EXPECT_EQ(d->getFontType(), (Result{0, "narrow"}));
    // An empty type word is accepted and brings back the default, wide.
    EXPECT_EQ(d->setFontType(""), kOk);
    EXPECT_EQ(d->getFontType(), (Result{0, "wide"}));
    // This message shows the word in lower case and comes with -50, whereas the alignment message
    // further down repeats the word as given and comes with -80.
    EXPECT_EQ(d->setFontType("Bold"), (Result{-50, "Font type: \"bold\" is not supported"}));

    EXPECT_EQ(d->setFontSize(Number{3}), kOk);
    EXPECT_EQ(d->getFontSize(), (Result{0, "3\r3"}));
    // Sizes run from 0 to 7; 8 and -1 are the first values outside on either side.
    EXPECT_EQ(d->setFontSize(Number{8}), (Result{-80, "Font size: 8 is not supported"}));
    EXPECT_EQ(d->setFontSize(Number{-1}), (Result{-80, "Font size: -1 is not supported"}));
    EXPECT_EQ(d->setFontWidth(Number{7}), kOk);
    // Fractions are cut towards zero, so 2.9 is stored as 2. The range check sees the cut value,
    // which is why -0.5 passes below.
    EXPECT_EQ(d->setFontHeight(Number{2.9}), kOk);
    EXPECT_EQ(d->getFontWidth(), (Result{0, "7"}));
    EXPECT_EQ(d->getFontHeight(), (Result{0, "2"}));
    EXPECT_EQ(d->setFontHeight(Number{-0.5}), kOk) << "-0.5 is taken as 0";
    EXPECT_EQ(d->getFontHeight(), (Result{0, "0"}));
    // 1e12 still fits a 64-bit integer, so it is judged as a size and written out in the message.
    // 1e19 in the loop below is beyond the largest one, about 9.2e18, and gets the other error.
    EXPECT_EQ(d->setFontWidth(Number{1e12}), (Result{-80, "Font size: 1000000000000 is not supported"}));

    // Numbers without a whole value are wrong parameters, and change nothing.
    const Result wrong{-50, "Plug-in got wrong parameters"};
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     1e19, -1e300}) {
        EXPECT_EQ(d->setFontWidth(Number{v}), wrong) << v;
        EXPECT_EQ(d->setFontHeight(Number{v}), wrong) << v;
        EXPECT_EQ(d->setFontSize(Number{v}), wrong) << v;
    }
    // Width 7 and height 0 are what was set before the loop, so none of the refused calls changed
    // either half.
    EXPECT_EQ(d->getFontSize(), (Result{0, "7\r0"}));

    EXPECT_EQ(d->setFontAlignment("RIGHT"), kOk);
    EXPECT_EQ(d->getFontAlignment(), (Result{0, "right"}));
    EXPECT_EQ(d->setFontAlignment("Middle"), (Result{-80, "Aligment: Middle is not suppoted!"}));
    // A refused word leaves the earlier setting in place.
    EXPECT_EQ(d->getFontAlignment(), (Result{0, "right"}));

    EXPECT_EQ(d->setFontBold(true), kOk);
    EXPECT_EQ(d->setFontItalic(true), kOk);
    EXPECT_EQ(d->setFontUnderline(true), kOk);
    EXPECT_EQ(d->getFontBold(), (Result{0, "True"}));
    EXPECT_EQ(d->getFontItalic(), (Result{0, "True"}));
    EXPECT_EQ(d->getFontUnderline(), (Result{0, "True"}));

    EXPECT_EQ(d->setFontReset(), kOk);
    for (const Result& r : {d->getFontWidth(), d->getFontHeight()}) EXPECT_EQ(r, (Result{0, "0"}));
    EXPECT_EQ(d->getFontAlignment(), (Result{0, "left"}));
    EXPECT_EQ(d->getFontType(), (Result{0, "wide"}));
    for (const Result& r : {d->getFontBold(), d->getFontItalic(), d->getFontUnderline()})
        EXPECT_EQ(r, (Result{0, "False"}));
}

// ---- image and barcode settings -----------------------------------------------------

TEST_F(PrinterDevice, ImageAndBarcodeSettingsReadBack) {
    auto d = device();  // no printer needed, but for the two widths
    // One step of the table: `act` is run and compared with `answer`, then `get` must give `value`
    // with code 0.
    struct Case {
        std::function<Result()> act;
        Result answer;
        std::function<Result()> get;
        const char* value;
    };
    // The rows share one device and run in order, so a refused row reads back what an earlier row
    // set: "Zoom" leaves scaleToFit. Words are taken in any case but read back in one spelling. 1D
    // width and height accept 0 or negative numbers here; printCode() judges them later. The last
    // three rows do nothing and read further defaults left by the barcode reset before them.
    const Case cases[] = {
        {[&] { return d->setImageSettingsReset(); }, kOk, [&] { return d->getImageScaling(); }, "none"},
        {[&] { return d->setImageScaling("SCALETOWIDTH"); }, kOk, [&] { return d->getImageScaling(); }, "scaleToWidth"},
        {[&] { return d->setImageScaling("scaletofit"); }, kOk, [&] { return d->getImageScaling(); }, "scaleToFit"},
        {[&] { return d->setImageScaling("Zoom"); },
         {-80, "Scaling: Zoom is not suppoted!"},
         [&] { return d->getImageScaling(); },
         "scaleToFit"},
        {[&] { return d->setImageAlignment("Right"); }, kOk, [&] { return d->getImageAlignment(); }, "right"},
        {[&] { return d->setImageAlignment("Middle"); },
         {-80, "Aligment: Middle is not suppoted!"},
         [&] { return d->getImageAlignment(); },
         "right"},
        {[&] { return d->setImageWidth(Number{50}); },
         {-80, "Printer is not connected"},
         [&] { return d->getImageWidth(); },
         "100"},
        {[&] { return d->setImageSettingsReset(); }, kOk, [&] { return d->getImageAlignment(); }, "center"},
        {[&] { return d->setBarcodeHri("TopBottom"); }, kOk, [&] { return d->getBarcodeHri(); }, "topbottom"},
        {[&] { return d->setBarcodeHri("none"); }, kOk, [&] { return d->getBarcodeHri(); }, "none"},
        {[&] { return d->setBarcodeHri("above"); },
         {-80, "HRI: above is not suppoted!"},
         [&] { return d->getBarcodeHri(); },
         "none"},
        {[&] { return d->setBarcodeAlignment("Left"); }, kOk, [&] { return d->getBarcodeAlignment(); }, "left"},
        {[&] { return d->setBarcodeAlignment("Middle"); },
         {-80, "Alignment: Middle is not suppoted!"},
         [&] { return d->getBarcodeAlignment(); },
         "left"},
        {[&] { return d->setBarcode1dWidth(Number{0}); }, kOk, [&] { return d->getBarcode1dWidth(); }, "0"},
        {[&] { return d->setBarcode1dWidth(Number{-4}); }, kOk, [&] { return d->getBarcode1dWidth(); }, "-4"},
        {[&] { return d->setBarcode1dWidth(Number{1000.7}); }, kOk, [&] { return d->getBarcode1dWidth(); }, "1000"},
        {[&] { return d->setBarcodeHeight(Number{-4}); }, kOk, [&] { return d->getBarcodeHeight(); }, "-4"},
        {[&] { return d->setBarcode2dWidth(Number{50}); },
         {-80, "Printer is not connected"},
         [&] { return d->getBarcode2dWidth(); },
         "100"},
        {[&] { return d->setBarcodeSettingsReset(); }, kOk, [&] { return d->getBarcodeHri(); }, "bottom"},
        {[] { return kOk; }, kOk, [&] { return d->getBarcodeAlignment(); }, "center"},
        {[] { return kOk; }, kOk, [&] { return d->getBarcode1dWidth(); }, "3"},
        {[] { return kOk; }, kOk, [&] { return d->getBarcodeHeight(); }, "100"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Many rows look alike and have no name, so a failure is reported with the row's index,
        // counted from 0.
        SCOPED_TRACE("case " + std::to_string(i++));
        EXPECT_EQ(c.act(), c.answer);
        EXPECT_EQ(c.get(), (Result{0, c.value}));
    }

    // The widths against the page of the connected printer (608 dots).
    addPrinter();
    // Connected at this point and not earlier, because two rows of the table expect "Printer is
    // not connected" from the setters that compare with the page width.
    EXPECT_EQ(call([&] { return d->connect(); }), kOk);
    EXPECT_EQ(d->setImageWidth(Number{608}), kOk);
    // The page width itself is allowed, and one dot more is refused without touching the stored
    // 608.
    EXPECT_EQ(d->setImageWidth(Number{609}), (Result{-80, "Provided width is bigger than printers page width"}));
    EXPECT_EQ(d->getImageWidth(), (Result{0, "608"}));
    // There is no lower limit in the setter: 0 and -5 are stored, and the last of them is read
    // back.
    for (double v : {0.0, -5.0}) EXPECT_EQ(d->setImageWidth(Number{v}), kOk);
    EXPECT_EQ(d->getImageWidth(), (Result{0, "-5"}));
    EXPECT_EQ(d->setBarcode2dWidth(Number{608}), kOk);
    EXPECT_EQ(d->setBarcode2dWidth(Number{609}), (Result{-80, "Width is bigger than printer's page width!"}));
    EXPECT_EQ(d->getBarcode2dWidth(), (Result{0, "608"}));
}

// ---- printing pictures and barcodes ------------------------------------------------------

TEST_F(PrinterDevice, BarcodeTypeWordsLimitsAndRefusals) {
    auto printer = addPrinter();
    auto d = connected();
    const Result data{-80, "Barcode data not supported by this Barcode Type"};
    const Result text128{-80, "Text not compatible or not available"};
    // 35 characters as a reader counts them, but 70 code points and 105 bytes. It tells a limit on
    // characters from one on code points or bytes.
    std::string accented35;
    for (int i = 0; i < 35; ++i) accented35 += "e\xCC\x81";  // e and a combining accent: one character each
    struct Case {
        const char* type;
        std::string code;
        Result answer;  // code 1: printed; code 2: refused by the library, any text but `data`
    };
    // Codes 1 and 2 are marks for the loop below and not codes the device answers here. `library`
    // stands for a refusal whose wording is left open.
    const Result printed{1, ""}, library{2, ""};
    // For 92 digits, Code 128 packs two to a symbol: 46, plus start and check symbol, make 48 of
    // 11 modules; the stop adds 13. That is 541 modules, or 1623 dots at width 3, against a page
    // of 608. The ean13 row has a wrong check digit: 400638133393 sums to 20 + 3 x 23 = 89, so 1
    // would be right and not 2.
    const Case cases[] = {
        {"QRCode", "hello", printed},
        {"QRCODE", "hello", printed},
        {"Code128", "AB123456", printed},
        {"qr code", "x", {-80, "Unsupported barcode type: qr code!"}},
        {"EAN-13", "x", {-80, "Unsupported barcode type: EAN-13!"}},
        {" qrcode", "x", {-80, "Unsupported barcode type:  qrcode!"}},
        {"code39", std::string(501, 'A'), data},
        {"code39", std::string(500, 'A'), {-80, "Barcode data not supported by this Barcode Type"}},
        {"microqrcode", std::string(36, '1'), data},
        {"microqrcode", std::string(35, '1'), printed},
        {"microqrcode", accented35, library},  // passes the device, too much data for the symbol
        {"micropdf417", std::string(367, 'a'), data},
        {"datamatrix", std::string(2336, 'a'), data},
        {"pdf417", std::string(2711, 'a'), data},
        {"aztec", std::string(3833, 'a'), data},
        {"qrcode", std::string(7090, 'a'), data},
        {"code128", "a{Cb", text128},
        {"code128", "tab\there", text128},
        {"code128", std::string("A\0B", 3), text128},
        // 92 digits are 48 bytes of data, but 1623 dots at bar width 3.
        {"code128", std::string(92, '5'), {-80, "Barcode Width overflow Printer Width"}},
        {"code128", std::string(93, '5'), {-80, "Barcode text is too long"}},
        {"upce", "04211110526", data},
        {"upca", "036000291453", data},
        {"ean13", "4006381333932", data},
        {"codabar", "1234", data},
        {"codabar", "A1234B", printed},
        {"code39", "", data},
        {"code93", "", data},
        {"itf", "", data},
        {"itf", "12345", printed},
    };
    for (const Case& c : cases) {
        // Shortened, because some codes are thousands of characters long. A NUL or a control
        // character in a code does not matter for the trace.
        SCOPED_TRACE(std::string(c.type) + " " + c.code.substr(0, 20));
        const Result r = call([&] { return d->printCode(c.code, c.type); });
        if (c.answer.code == 1) {
            EXPECT_EQ(r, kOk);
        } else if (c.answer.code == 2) {
            EXPECT_EQ(r.code, -80);
            // A text other than the device's own shows that the data passed the device's length
            // check and was turned down further on.
            EXPECT_NE(r.text, data.text);
        } else {
            EXPECT_EQ(r, c.answer);
        }
    }
    // The settings that cannot print, and a barcode too wide for the page.
    EXPECT_EQ(d->setBarcode1dWidth(Number{0}), kOk);
    EXPECT_EQ(call([&] { return d->printCode("400638133393", "ean13"); }),
              (Result{-80, "Barcode bar width out of range"}));
    // An EAN-13 symbol is 95 modules wide: at 7 dots that is 665, more than the page's 608, while
    // 6 dots would give 570. So the width is valid in itself and fails on the page.
    EXPECT_EQ(d->setBarcode1dWidth(Number{7}), kOk);
    EXPECT_EQ(call([&] { return d->printCode("400638133393", "ean13"); }),
              (Result{-80, "Barcode Width overflow Printer Width"}));
    EXPECT_EQ(d->setBarcode1dWidth(Number{1e12}), kOk);
    EXPECT_EQ(call([&] { return d->printCode("400638133393", "ean13"); }).code, -80);
    // Puts the bar width back to 3, so that the height is the one setting left to refuse.
    EXPECT_EQ(d->setBarcodeSettingsReset(), kOk);
    EXPECT_EQ(d->setBarcodeHeight(Number{-4}), kOk);
    EXPECT_EQ(call([&] { return d->printCode("400638133393", "ean13"); }),
              (Result{-80, "Barcode height out of range"}));
    // A valid height again, so the 2D width of 0 is what stops the next print. The setter took
    // that 0 without complaint.
    EXPECT_EQ(d->setBarcodeHeight(Number{100}), kOk);
    EXPECT_EQ(d->setBarcode2dWidth(Number{0}), kOk);
    EXPECT_EQ(call([&] { return d->printCode("hello", "qrcode"); }), (Result{-80, "Barcode Width Error"}));

    // Paper out stops every print, even one with an unknown type word.
    printer->setStatusFlags("StsNOPAPER");
    // The status is asked before the type word is looked at, so the answer is the paper and not an
    // unsupported type.
    EXPECT_EQ(call([&] { return d->printCode("x", "bogus"); }), (Result{-28, "NO PAPER"}));
    printer->setStatusFlags("StsNEARENDPAP");
    // Needed because the 2D width is still 0 from above and would refuse the QR code. Near paper
    // end does not stop barcodes, just as it does not stop text.
    EXPECT_EQ(d->setBarcodeSettingsReset(), kOk);
    EXPECT_EQ(call([&] { return d->printCode("hello", "qrcode"); }), kOk);
    // Without a printer object: -51 on the 1D and Code 128 paths, -80 on 2D.
    auto loose = device("other");
    EXPECT_EQ(call([&] { return loose->printCode("x", "qrcode"); }), (Result{-80, "Printer is not connected"}));
}

TEST_F(PrinterDevice, PicturesPrintWithTheImageSettings) {
    auto printer = addPrinter();
    auto d = connected();
    // Fills the alpha byte with `v` as well as the colours, so 255 gives opaque white.
    auto grey = [](int w, int h, std::uint8_t v) {
        return std::make_shared<UIKit::UIImage>(w, h,
                                                std::vector<std::uint8_t>(static_cast<std::size_t>(w * h) * 4, v));
    };
    // Colours stay 0 and each fourth byte, the alpha, is raised to 255. Left at 0 the picture
    // would be transparent and not black.
    auto black = [](int w, int h) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h) * 4, 0);
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        return std::make_shared<UIKit::UIImage>(w, h, rgba);
    };
    printer->takeReceipt();
    // Scaling none, centred: 100 x 40 at (608 - 100) / 2 = 254.
    EXPECT_EQ(call([&] { return d->printImage(black(100, 40)); }), kOk);
    sim::Receipt r = printer->takeReceipt();
    ASSERT_EQ(r.pages.size(), 1u);
    // The picture starts 16 rows down the page, so 40 rows cover 16 to 55 and 100 columns cover
    // 254 to 353. The four probes sit just inside and just outside two opposite corners.
    EXPECT_TRUE(r.pages[0].black(254, 16));
    EXPECT_FALSE(r.pages[0].black(253, 16));
    EXPECT_TRUE(r.pages[0].black(353, 55));
    EXPECT_FALSE(r.pages[0].black(354, 55));
    // As wide as the page passes; one dot wider is refused unless scaled.
    EXPECT_EQ(call([&] { return d->printImage(grey(608, 4, 255)); }), kOk);
    EXPECT_EQ(call([&] { return d->printImage(black(609, 4)); }),
              (Result{-80, "Image is too large, please use smaller image or different imageScaling"}));
    EXPECT_EQ(d->setImageScaling("scaleToFit"), kOk);
    EXPECT_EQ(call([&] { return d->printImage(black(1216, 8)); }), kOk);
    r = printer->takeReceipt();
    // The white picture and the scaled one; the refused picture in between must leave no page.
    ASSERT_EQ(r.pages.size(), 2u);
    // 1216 x 8 is halved to 608 x 4, so the page is 4 rows high below the 16 rows of margin, and
    // column 607 is its last.
    EXPECT_EQ(r.pages[1].height, 16 + 4);
    EXPECT_TRUE(r.pages[1].black(607, 16));
    // Scale to width, right aligned: 200 dots flush against the right edge.
    EXPECT_EQ(d->setImageScaling("scaleToWidth"), kOk);
    EXPECT_EQ(d->setImageAlignment("right"), kOk);
    EXPECT_EQ(d->setImageWidth(Number{200}), kOk);
    EXPECT_EQ(call([&] { return d->printImage(black(50, 10)); }), kOk);
    r = printer->takeReceipt();
    ASSERT_EQ(r.pages.size(), 1u);
    // 608 - 200 = 408 is the first black column. The picture grows by four, from 50 x 10 to 200 x
    // 40, which gives the page height checked below.
    EXPECT_TRUE(r.pages[0].black(408, 16));
    EXPECT_FALSE(r.pages[0].black(407, 16));
    EXPECT_EQ(r.pages[0].height, 16 + 40);
    // A picture that would be taller than a page is refused, not printed cut.
    EXPECT_EQ(d->setImageScaling("scaleToFit"), kOk);
    // Widened to 608 dots, a picture of 1 x 200 would need 121600 rows.
    EXPECT_EQ(call([&] { return d->printImage(black(1, 200)); }), (Result{-80, "Image is too tall to print"}));
    EXPECT_TRUE(printer->takeReceipt().pages.empty());
    printer->setStatusFlags("StsNOPAPER");
    EXPECT_EQ(call([&] { return d->printImage(black(10, 10)); }), (Result{-28, "NO PAPER"}));
}

// ---- drops, reconnects and disconnects -----------------------------------------------------

TEST_F(PrinterDevice, ReconnectsAfterADropKeepingTheFont) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->setFontBold(true), kOk);

    printer->detach();
    // The device learns of the drop on the virtual clock and not inside detach(), so the test has
    // to step until it has noticed.
    ASSERT_TRUE(advanceUntil([&] { return !d->isConnected(); }, 2s));
    // The printer object is given up with the link; the reconnect makes a new one.
    EXPECT_FALSE(d->printer());
    EXPECT_TRUE(d->reconnectTimerRunning());
    advance(2s);  // ticks that find no printer change nothing
    EXPECT_FALSE(d->isConnected());
    EXPECT_TRUE(d->reconnectTimerRunning());

    printer->attach();
    ASSERT_TRUE(advanceUntil([&] { return d->isConnected(); }, 5s));
    EXPECT_FALSE(d->reconnectTimerRunning());
    // The font belongs to the device and not to the printer object, so it outlives the drop.
    EXPECT_EQ(d->getFontBold(), (Result{0, "True"}));
    EXPECT_EQ(print(d, "after the drop"), kOk);
    EXPECT_EQ(printer->takeReceipt().lines.at(0).text(), "after the drop");
}

TEST_F(PrinterDevice, ConnectStopsTheTimerAndAFailedOneLeavesItRunning) {
    auto printer = addPrinter();
    auto d = connected();
    printer->detach();
    ASSERT_TRUE(advanceUntil([&] { return d->reconnectTimerRunning(); }, 2s));
    // The printer is still away, so this connect fails. It must not stop the timer on its way, or
    // the printer would not be taken back when it returns.
    EXPECT_EQ(call([&] { return d->connect(); }).code, -80);
    EXPECT_TRUE(d->reconnectTimerRunning());
    printer->attach();
    advance(20ms);
    // This connect and a tick of the timer may meet: a connect that finds
    // the tick opening the printer waits for it and answers as it does.
    EXPECT_EQ(call([&] { return d->connect(); }), kOk);
    ASSERT_TRUE(advanceUntil([&] { return d->isConnected(); }, 2s));
    EXPECT_FALSE(d->reconnectTimerRunning());
}

// The timer tries every 0.5 s from the drop on: a printer back 1.25 s after
// its drop is taken again by the tick at 1.5 s (and not at once, nor later).
// Only isConnected() is asked meanwhile, which reconnects nothing.
TEST_F(PrinterDevice, ReconnectTicksEveryHalfSecondFromTheDrop) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    printer->detach();
    ASSERT_TRUE(advanceUntil([&] { return d->reconnectTimerRunning(); }, 2s));
    // Read within one 10 ms step of the timer's start, since advanceUntil() stops at the first
    // step that sees it running.
    const auto dropped = Clock::now();
    advance(1250ms);
    printer->attach();
    ASSERT_TRUE(advanceUntil([&] { return d->isConnected(); }, 10s));
    const auto took = Clock::now() - dropped;
    // Ticks at 0.5 and 1.0 s find nothing, the one at 1.5 s finds the printer, and the next would
    // come at 2.0 s. The window shuts out both a reconnect at 1.25 s and one at 2.0 s, leaving
    // room for the steps and the open itself.
    EXPECT_GE(took, 1450ms);
    EXPECT_LE(took, 1650ms);
}

// A call from the script's thread while the timer's reconnect is opening the
// printer (here the printer answers its identification 1 s late, as a real
// link can) waits for the open and answers as on a connected printer.
TEST_F(PrinterDevice, CallsDuringTheReconnectWaitForTheOpen) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->setFontBold(true), kOk);
    printer->detach();
    ASSERT_TRUE(advanceUntil([&] { return d->reconnectTimerRunning(); }, 2s));
    sim::PrinterFaultPlan late;
    late.kind = sim::PrinterFault::Late;
    late.delay = 1s;
    // The count of 2 covers one slow identification for each row of the table below. A further row
    // needs a higher count, or its open would be too quick to be caught.
    printer->injectFault(sim::PrinterRequest::Identify, late, 2);
    // The first connect has identified the printer already. With that entry still in the log,
    // identifying() would be true before the timer has done anything.
    printer->clearLog();
    printer->attach();
    auto identifying = [&] {
        for (const auto& received : printer->commandLog())
            if (received.command.op == sim::PrinterOp::Identify) return true;
        return false;
    };
    // Goes through the manager as a script's call does. The lookup is what waits: getFontBold()
    // asked of the device directly needs no printer and would answer at once. The operation is
    // copied into the returned function, since that runs later on another thread.
    auto lookup = [](std::function<Result(Device&)> operation) {
        return [operation] {
            std::shared_ptr<Device> found = DeviceManager::shared().getConnectedDevice(kSerial, false);
            return found ? operation(*found) : Result{-56, "no device"};
        };
    };
    struct Case {
        const char* what;
        std::function<Result(Device&)> operation;
        Result answer;
    };
    const Case cases[] = {
        {"fontBold", [](Device& x) { return x.getFontBold(); }, {0, "True"}},
        {"status", [](Device& x) { return x.getStatus(); }, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first row starts with the printer just attached again. Later rows find it connected
        // by the row before, so they drop it and clear the log to meet a fresh reconnect.
        if (d->isConnected()) {
            printer->detach();
            ASSERT_TRUE(advanceUntil([&] { return !d->isConnected(); }, 2s));
            printer->clearLog();
            printer->attach();
        }
        ASSERT_TRUE(advanceUntil(identifying, 2s)) << "the timer opens the printer";
        // The call has to start while the open is still waiting for the identification; if the
        // device were connected already, the row would prove nothing.
        ASSERT_FALSE(d->isConnected());
        const auto asked = Clock::now();
        Pending p = start(lookup(c.operation));
        EXPECT_EQ(finish(p), c.answer);
        // Less than the full second, because part of the delay may have passed between the
        // identification request and the moment `asked` was read.
        EXPECT_GE(Clock::now() - asked, 900ms) << "answered once the open was done";
        EXPECT_TRUE(d->isConnected());
    }
}

TEST_F(PrinterDevice, DisconnectStopsTheReconnect) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    printer->detach();
    ASSERT_TRUE(advanceUntil([&] { return d->reconnectTimerRunning(); }, 2s));
    EXPECT_EQ(call([] { return DeviceManager::shared().disconnect(kSerial); }), kOk);
    EXPECT_FALSE(d->reconnectTimerRunning());
    EXPECT_TRUE(DeviceManager::shared().registeredNames().empty());

    printer->attach();
    // Six periods of the timer with the printer in reach; a timer still alive would have taken it.
    advance(3s);
    EXPECT_FALSE(d->isConnected()) << "not reconnected behind the script's back";
    // The name is listed again because the disconnect took it out of the manager's register.
    EXPECT_EQ(SelvoranPrinterDevice::getAvailableDevices(), (Result{0, kSerial}));
    // And the printer is free for a new connect, with the default font.
    auto fresh = registered();
    ASSERT_TRUE(fresh);
    // The old device is still held by this test, so its address cannot have been reused and
    // different pointers do mean different devices.
    EXPECT_NE(fresh, d);
}

TEST_F(PrinterDevice, DropOfAnotherAccessoryChangesNothing) {
    auto printer = addPrinter();
    sim::PrinterConfig other;
    other.serialNumber = "PRN-0002";
    auto second = addPrinter(other);
    auto d = connected();
    // Both printers are of the same kind, so the device has to tell by the accessory itself
    // whether a drop concerns it. One second is enough for two ticks of a timer started by
    // mistake.
    second->detach();
    advance(1s);
    EXPECT_TRUE(d->isConnected());
    EXPECT_FALSE(d->reconnectTimerRunning());
    EXPECT_EQ(call([&] { return d->getStatus(); }), kOk);
}

TEST_F(PrinterDevice, DisconnectDuringALibraryCallIsRefusedAndTheDeviceStays) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    // A status request the printer answers late holds the library meanwhile.
    sim::PrinterFaultPlan late;
    late.kind = sim::PrinterFault::Late;
    late.delay = 1s;
    printer->injectFault(sim::PrinterRequest::Status, late);
    Pending status = start([&] { return d->getStatus(); });
    // Waits in real time: stepping the clock could bring the late answer and free the lock before
    // the disconnect has been tried.
    ASSERT_TRUE(waitInRealTime([] { return LibraryLock::current()->isLocked(); }));

    // The disconnect needs no main queue: it answers without the clock moving.
    Pending refused = start([] { return DeviceManager::shared().disconnect(kSerial); });
    EXPECT_TRUE(waitInRealTime([&] { return refused.done->load(); }));
    // The operation has answered already, so finish() joins it without a step of the clock, and
    // the status request is still waiting afterwards.
    EXPECT_EQ(finish(refused), (Result{-80, "Another operation is in progress"}));
    // A refused disconnect must leave the registration as it was, or the script would lose a
    // device whose printer is still open.
    EXPECT_EQ(DeviceManager::shared().registeredNames(), std::vector<std::string>{kSerial});
    EXPECT_TRUE(d->isConnected());

    // Now the clock moves past the 1 s delay, and the status request ends as if nothing had come
    // between.
    EXPECT_EQ(finish(status), kOk);
    EXPECT_EQ(call([] { return DeviceManager::shared().disconnect(kSerial); }), kOk);
    EXPECT_TRUE(DeviceManager::shared().registeredNames().empty());
}

TEST_F(PrinterDevice, DropDuringAPrintEndsItWithAnErrorAndReconnects) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    // The status request is answered late; by then the printer takes no
    // more bytes, so the text job is still writing when the printer leaves.
    sim::PrinterFaultPlan late;
    late.kind = sim::PrinterFault::Late;
    late.delay = 300ms;
    printer->injectFault(sim::PrinterRequest::Status, late);
    Pending job = start([&] { return d->printText("lost with the printer", false); });
    ASSERT_TRUE(waitInRealTime([] { return LibraryLock::current()->isLocked(); }));
    // Not before the lock is seen taken: the stall is meant for the text job, and the status
    // request has to get out first.
    printer->stallWrites(true);
    // Past the status answer, the library is held by the text job.
    advance(350ms);
    // The lock may be free for a moment between the status request and the text, so the test steps
    // until it sees it held.
    ASSERT_TRUE(advanceUntil([] { return LibraryLock::current()->isLocked(); }, 500ms))
        << "the text job waits for the printer";
    printer->detach();
    const Result dropped = finish(job);
    EXPECT_EQ(dropped.code, -80);
    EXPECT_FALSE(dropped.text.empty());
    // Asks for both, so the printer is not attached again before the device has dealt with the
    // drop and started its timer.
    ASSERT_TRUE(advanceUntil([&] { return !d->isConnected() && d->reconnectTimerRunning(); }, 2s));

    // Lifted before the attach, as the reconnect has to write to the printer too.
    printer->stallWrites(false);
    printer->attach();
    ASSERT_TRUE(advanceUntil([&] { return d->isConnected(); }, 5s));
    printer->takeReceipt();
    EXPECT_EQ(print(d, "again"), kOk);
    EXPECT_EQ(printer->takeReceipt().lines.at(0).text(), "again");
}

TEST_F(PrinterDevice, ListingRetriesADroppedPrinter) {
    auto printer = addPrinter();
    auto d = registered();
    ASSERT_TRUE(d);
    printer->detach();
    ASSERT_TRUE(advanceUntil([&] { return !d->isConnected(); }, 2s));
    // Back, but as no model the library knows: the lookup's reconnect fails,
    // so the printer is listed.
    printer->setModel(4);
    printer->attach();
    advance(20ms);
    // Run through call(), unlike the listings above: with a dropped device registered, the listing
    // tries to reconnect it and so waits for the printer.
    EXPECT_EQ(call([] { return SelvoranPrinterDevice::getAvailableDevices(); }), (Result{0, kSerial}));
    EXPECT_FALSE(d->isConnected());
    // Recognised again: reconnected, and left out.
    printer->setModel(168);
    // The failed attempts have not ended the retries, so the device comes back without a connect
    // from the test.
    ASSERT_TRUE(advanceUntil([&] { return d->isConnected(); }, 3s));
    EXPECT_EQ(call([] { return SelvoranPrinterDevice::getAvailableDevices(); }), (Result{0, ""}));
}

}  // namespace
