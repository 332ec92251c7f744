// RF cards through the sled device: writes of every write type to every card
// kind and the reads that give them back, locking, torn cards, the card
// script and the card UID, against the simulated sled with its RC663 and
// cards, on the virtual clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/NSDataBase64.h"
#include "Simulator/Sled/Classic1kCard.h"
#include "Simulator/Sled/Iso15693Card.h"
#include "Simulator/Sled/PN544Chip.h"
#include "Simulator/Sled/RC663Chip.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "tests/support/Hex.h"
#include "tests/support/sled_rig.h"

using nlohmann::json;

namespace sled_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Result kOk{0, "0"};

// UIDs in the order the reader chip reports them.
Bytes uidFor(const std::string& kind, int n) {
    if (kind == "Classic1k") return {0xC1, 0x00, 0x00, static_cast<std::uint8_t>(n)};
    if (kind == "ISO15693") return {static_cast<std::uint8_t>(n), 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xE0};
    return {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(n)};
}

// The raw-data item of `size` bytes that begin with `text`.
json rawItem(const std::string& text, std::size_t size) {
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, 0x00);
    return json::parse(R"([[{"type": "rawData", "deviceName": "VardaOmnira"}]])")
        .patch(json::array(
            {{{"op", "add"}, {"path", "/0/0/base64Data"}, {"value", Foundation::base64EncodedString(bytes)}},
             {{"op", "add"}, {"path", "/0/0/data"}, {"value", text}}}));
}

class SledCards : public SledDevice {
protected:
    void SetUp() override {
        SledDevice::SetUp();
        attach();
        device = connectSled();
        ASSERT_TRUE(device);
    }

    // The card is presented shortly after the write starts and taken away
    // once the write has answered.
    Result write(const std::string& kind, const Bytes& uid, WriteType type, const ConvertedValue& value,
                 LockOptions lock = LockOptions::None) {
        EXPECT_EQ(sled->cardPresent(kind, uid, 300ms), "");
        const Result result = onCaller([&] { return device->write(type, value, lock); }).result;
        takeAway();
        return result;
    }

    json read(const std::string& kind, const Bytes& uid, ReadMode mode = ReadMode::Single) {
        EXPECT_EQ(sled->cardPresent(kind, uid, 300ms), "");
        if (mode != ReadMode::Single) tapDialogAfter(2s);
        const Result result = SledDevice::read(device, mode, ReadType::RFID);
        EXPECT_EQ(result.code, 0) << result.text;
        takeAway();
        return result.code == 0 ? json::parse(result.text) : json();
    }

    // The card leaves; the library notices and the field goes off.
    void takeAway() {
        sled->cardRemove();
        waitFor([] { return !Tavrix::sharedDevice().removalPollRunning(); }, 3s);
        waitFor([] { return false; }, 200ms);
    }

    Bytes memory(const Bytes& uid) { return sled->cardMemory(uid).value_or(Bytes{}); }

    // The card frames the chip sent since the log was cleared.
    std::vector<Bytes> frames() {
        std::vector<Bytes> out;
        sled->withRf([&](sim::CardField&, sim::ReaderChip* chip) {
            for (const auto& f : chip->log())
                if (f.command == 0x02 || f.command == 0x09) out.push_back(f.data);
        });
        return out;
    }
    void clearFrames() {
        sled->withRf([](sim::CardField&, sim::ReaderChip* chip) { chip->clearLog(); });
    }

    std::shared_ptr<cVardaOmnira> device;
};

// ---- round trips ----------------------------------------------------------------

TEST_F(SledCards, EveryWriteTypeReadsBackFromEveryCardKind) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    struct Write {
        const char* name;
        WriteType type;
        ConvertedValue value;
        json expected;  // what a read gives, but for raw data (by card size)
    };
    const Write writes[] = {
        {"text", WriteType::NDEFText, std::string("Grüße, card"),
         json::parse(
             R"([[{"type": "ndefText", "data": "Grüße, card", "language": "en", "deviceName": "VardaOmnira"}]])")},
        {"uri", WriteType::NDEFUri, std::string("https://www.example.com/a?b"),
         json::parse(R"([[{"type": "ndefUri", "data": "https://www.example.com/a?b", "deviceName": "VardaOmnira"}]])")},
        {"mime text", WriteType::NDEFMime, std::string("hi there"),
         json::parse(R"([[{"type": "text/plain", "data": "hi there", "deviceName": "VardaOmnira"}]])")},
        {"mime png", WriteType::NDEFMime, ContainerDict{png, "image/png"},
         json::parse(R"([[{"type": "image/png", "base64Data": "iVBORw0KGgoAAAANSUhEUg==", "data": "",
                          "deviceName": "VardaOmnira"}]])")},
        {"raw", WriteType::RawData, std::string("AB"), json()},
    };
    // The raw data area each kind fills: Classic's 45 data blocks, the data
    // area of the Type 2 container (48 bytes without one), the whole Type 5 card.
    const std::pair<const char*, std::size_t> kinds[] = {{"Classic1k", 720}, {"Ultralight", 48}, {"NTAG213", 144},
                                                         {"NTAG215", 496},   {"NTAG216", 872},   {"ISO15693", 256}};
    int n = 0;
    for (const auto& [kind, rawSize] : kinds) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(kind) + ", " + w.name);
            const Bytes uid = uidFor(kind, ++n);
            ASSERT_EQ(write(kind, uid, w.type, w.value), kOk);
            EXPECT_EQ(read(kind, uid), w.type == WriteType::RawData ? rawItem("AB", rawSize) : w.expected);
        }
    }
}

TEST_F(SledCards, ReadsInEveryMode) {
    const Bytes first = uidFor("NTAG213", 1), second = uidFor("Classic1k", 2);
    ASSERT_EQ(write("NTAG213", first, WriteType::NDEFText, std::string("one")), kOk);
    ASSERT_EQ(write("Classic1k", second, WriteType::NDEFText, std::string("two")), kOk);
    const json one =
        json::parse(R"([{"type": "ndefText", "data": "one", "language": "en", "deviceName": "VardaOmnira"}])");
    const json two =
        json::parse(R"([{"type": "ndefText", "data": "two", "language": "en", "deviceName": "VardaOmnira"}])");

    // Multiple: every card in arrival order; the same card again too.
    sled->cardPresent("NTAG213", first, 300ms);
    sled->cardRemove(1200ms);
    sled->cardPresent("Classic1k", second, 2500ms);
    sled->cardRemove(3500ms);
    sled->cardPresent("NTAG213", first, 5000ms);
    tapDialogAfter(7s);
    Result result = SledDevice::read(device, ReadMode::Multiple, ReadType::RFID);
    EXPECT_EQ(json::parse(result.text), json::array({one, two, one}));
    takeAway();

    // Unique: a card already collected is not collected again.
    sled->cardPresent("NTAG213", first, 300ms);
    sled->cardRemove(1200ms);
    sled->cardPresent("NTAG213", first, 2500ms);
    tapDialogAfter(5s);
    result = SledDevice::read(device, ReadMode::Unique, ReadType::RFID);
    EXPECT_EQ(json::parse(result.text), json::array({one}));
    takeAway();

    // Single: the first card; Last: what the last read left, without a dialog.
    EXPECT_EQ(read("Classic1k", second), json::array({two}));
    EXPECT_EQ(
        device->read(ReadMode::Last, ReadType::RFID),
        (Result{0,
                createJSONFromPayload(
                    {{{{"type", "ndefText"}, {"data", "two"}, {"language", "en"}, {"deviceName", "VardaOmnira"}}}})}));
    // A read closed before any card answers the empty list; the field stays
    // on until the next stop finds no card request.
    tapDialogAfter(500ms);
    result = SledDevice::read(device, ReadMode::Single, ReadType::RFID);
    EXPECT_EQ(json::parse(result.text), json::array());
}

TEST_F(SledCards, PipelineBytesOnTheCard) {
    // The bytes the write pipeline builds, as an ISO 15693 card stores them
    // behind its container E1 40 1F 00 (252 bytes after it).
    const std::pair<ConvertedValue, std::pair<WriteType, std::string>> cases[] = {
        {std::string("A"), {WriteType::NDEFText, "0308D101045402656E41FE"}},
        {std::string(""), {WriteType::NDEFText, "0307D101035402656EFE"}},
        {std::string("tel:123"), {WriteType::NDEFUri, "0308D101045505313233FE"}},
        {std::string(""), {WriteType::NDEFUri, "0305D101015500FE"}},
        {std::string("hi"), {WriteType::NDEFMime, "030FD20A02746578742F706C61696E6869FE"}},
    };
    int n = 0;
    for (const auto& [value, write] : cases) {
        const Bytes uid = uidFor("ISO15693", ++n);
        ASSERT_EQ(this->write("ISO15693", uid, write.first, value), kOk);
        const Bytes tlv = hexBytes(write.second);
        const Bytes stored = memory(uid);
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{0xE1, 0x40, 0x1F, 0x00}));
        EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 4 + static_cast<std::ptrdiff_t>(tlv.size())), tlv)
            << write.second;
    }
    // Refusals of the pipeline reach the caller; nothing is written.
    const Bytes uid = uidFor("ISO15693", ++n);
    EXPECT_EQ(write("ISO15693", uid, WriteType::NDEFUri, std::string("https://bücher.example")),
              (Result{-40, "Not a valid URI"}));
    EXPECT_EQ(write("ISO15693", uid, WriteType::NDEFMime, ContainerDict{Bytes{1}, "unknown"}),
              (Result{-40, "Couldn't generate the NDEF formatted message"}));
    EXPECT_EQ(write("ISO15693", uid, WriteType::RawData, std::string("")), (Result{-40, "No data to write"}));
    EXPECT_EQ(memory(uid), Bytes(256, 0x00));
    // A container's bytes go as they are.
    ASSERT_EQ(write("ISO15693", uid, WriteType::RawData, ContainerDict{Bytes{0xE0, 0x01, 0xFF}, "x"}), kOk);
    const Bytes raw = memory(uid);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), (Bytes{0xE0, 0x01, 0xFF, 0x00}));
}

// ---- capacity -----------------------------------------------------------------------

TEST_F(SledCards, MessagesUpToTheCardsCapacity) {
    // A text record whose TLV is `tlv` bytes: D1 01 L 54 02 65 6E + text
    // (a 4-byte length from 253 text bytes on), in 03 L ... FE or 03 FF L L ... FE.
    auto textOfTlv = [](std::size_t tlv) {
        for (std::size_t n = 0;; ++n) {
            const std::size_t record = n + 3 + (n + 3 > 255 ? 7 : 4);
            if (record + (record < 255 ? 3 : 5) == tlv) return std::string(n, 'x');
            if (record > tlv) return std::string();
        }
    };
    struct Case {
        const char* kind;
        std::size_t fullTlv;  // TLV bytes that fill the NDEF area
    };
    const Case cases[] = {
        {"Classic1k", 720}, {"Ultralight", 48}, {"NTAG213", 144}, {"NTAG216", 872}, {"ISO15693", 252}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Bytes uid = uidFor(c.kind, ++n);
        const std::string fits = textOfTlv(c.fullTlv);
        const std::string tooBig = textOfTlv(c.fullTlv + 1);
        ASSERT_FALSE(fits.empty());
        EXPECT_EQ(write(c.kind, uid, WriteType::NDEFText, tooBig), (Result{-40, "Data size is too big for this card"}));
        // The message that fills the card exactly gets no padding block.
        ASSERT_EQ(write(c.kind, uid, WriteType::NDEFText, fits), kOk);
        EXPECT_EQ(read(c.kind, uid)[0][0]["data"], fits);
    }
}

TEST_F(SledCards, RawDataUpToTheCardsCapacity) {
    const std::pair<const char*, std::size_t> cases[] = {{"Classic1k", 720}, {"NTAG213", 144}, {"ISO15693", 256}};
    int n = 0;
    for (const auto& [kind, capacity] : cases) {
        SCOPED_TRACE(kind);
        const Bytes uid = uidFor(kind, ++n);
        EXPECT_EQ(write(kind, uid, WriteType::RawData, std::string(capacity + 1, 'r')),
                  (Result{-40, "Data size is too big for this card"}));
        ASSERT_EQ(write(kind, uid, WriteType::RawData, std::string(capacity, 'r')), kOk);
        EXPECT_EQ(read(kind, uid), rawItem(std::string(capacity, 'r'), capacity));
    }
}

// ---- records the card reads cannot interpret -------------------------------------

TEST_F(SledCards, ARecordThatCannotBeInterpretedIsLeftOutOfTheCardsRecords) {
    // Card memory written raw: an NDEF Message TLV holding a Text record and
    // an external-type record (an Android Application Record), or the
    // external-type record alone. An ISO 15693 card gets its container first.
    const std::string text = "91 01 04 54 02 65 6E 41";
    const std::string external =
        "54 0F 0F 61 6E 64 72 6F 69 64 2E 63 6F 6D 3A 70 6B 67 63 6F 6D 2E 65 78 61 6D 70 6C 65 2E 61 70 70";
    const std::string externalAlone = "D4" + external.substr(2);
    const json textA =
        json::parse(R"([[{"type": "ndefText", "data": "A", "language": "en", "deviceName": "VardaOmnira"}]])");
    auto memoryOf = [](const std::string& kind, const std::string& message) {
        Bytes bytes = kind == "ISO15693" ? Bytes{0xE1, 0x40, 0x20, 0x00} : Bytes{};
        const Bytes m = hexBytes(message);
        bytes.push_back(0x03);
        bytes.push_back(static_cast<std::uint8_t>(m.size()));
        bytes.insert(bytes.end(), m.begin(), m.end());
        bytes.push_back(0xFE);
        return ContainerDict{bytes, "application/octet-stream"};
    };
    int n = 0;
    for (const char* kind : {"Classic1k", "Ultralight", "NTAG213", "ISO15693"}) {
        SCOPED_TRACE(kind);
        Bytes uid = uidFor(kind, ++n);
        ASSERT_EQ(write(kind, uid, WriteType::RawData, memoryOf(kind, text + external)), kOk);
        EXPECT_EQ(read(kind, uid), textA);

        // With no record left there is nothing to report: no item on a
        // Classic card, the raw-data item on the others, as before.
        uid = uidFor(kind, ++n);
        ASSERT_EQ(write(kind, uid, WriteType::RawData, memoryOf(kind, externalAlone)), kOk);
        if (std::string(kind) == "Classic1k") {
            EXPECT_EQ(sled->cardPresent(kind, uid, 300ms), "");
            tapDialogAfter(3s);
            EXPECT_EQ(SledDevice::read(device, ReadMode::Single, ReadType::RFID), (Result{0, "[]"}));
            takeAway();
        } else {
            const json item = read(kind, uid);
            EXPECT_EQ(item[0][0]["type"], "rawData") << item.dump();
        }
    }
}

// ---- locking --------------------------------------------------------------------

TEST_F(SledCards, LockedCardsRefuseTheNextWrite) {
    const std::pair<const char*, Result> cases[] = {
        {"Classic1k", {-40, "Sector 1 is locked"}}, {"Ultralight", {-40, "Card is locked"}},
        {"NTAG213", {-40, "Card is locked"}},       {"NTAG215", {-40, "Card is locked"}},
        {"NTAG216", {-40, "Card is locked"}},       {"ISO15693", {-40, "Block 0 is locked"}},
    };
    int n = 0;
    for (const auto& [kind, refused] : cases) {
        SCOPED_TRACE(kind);
        const Bytes uid = uidFor(kind, ++n);
        ASSERT_EQ(write(kind, uid, WriteType::NDEFText, std::string("kept"), LockOptions::Lock), kOk);
        const Bytes locked = memory(uid);
        EXPECT_EQ(write(kind, uid, WriteType::NDEFText, std::string("changed")), refused);
        EXPECT_EQ(memory(uid), locked);
        EXPECT_EQ(read(kind, uid)[0][0]["data"], "kept");
    }
}

TEST_F(SledCards, Type2LocksTouchOnlyTheirOwnPages) {
    // Pages 2 and 3 get the static lock and the read-only container; the
    // dynamic lock page its chip's bits; configuration pages stay as they
    // were (AUTH0 FF: no page needs the password).
    struct Case {
        const char* kind;
        int lockPage;
        Bytes dynamic;
    };
    const Case cases[] = {{"Ultralight", -1, {}},
                          {"NTAG213", 40, {0xFF, 0x0F, 0x00, 0xBD}},
                          {"NTAG215", 130, {0x7F, 0x00, 0x00, 0xBD}},
                          {"NTAG216", 226, {0xFF, 0x1F, 0x00, 0xBD}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Bytes uid = uidFor(c.kind, ++n);
        ASSERT_EQ(write(c.kind, uid, WriteType::NDEFUri, std::string("https://example.com"), LockOptions::Lock), kOk);
        const Bytes after = memory(uid);
        auto page = [&](int p) { return Bytes(after.begin() + 4 * p, after.begin() + 4 * p + 4); };
        const Bytes lockPage = page(2);
        EXPECT_EQ(Bytes(lockPage.begin() + 2, lockPage.end()), (Bytes{0xFF, 0xFF}));
        EXPECT_EQ(page(3)[3], 0x0F);
        if (c.lockPage < 0) continue;
        EXPECT_EQ(page(c.lockPage), c.dynamic);
        EXPECT_EQ(page(c.lockPage + 1), (Bytes{0x04, 0x00, 0x00, 0xFF})) << "CFG0";
        EXPECT_EQ(page(c.lockPage + 2), (Bytes{0x00, 0x05, 0x00, 0x00})) << "CFG1";
    }
}

TEST_F(SledCards, ClassicLockingSaysWhichSectorItCouldNotLock) {
    // Sector 5 was formatted elsewhere, with another key B: the data goes
    // in, and the lock reports the sector.
    auto card = std::make_unique<sim::Classic1kCard>(uidFor("Classic1k", 1));
    card->activate();
    Bytes auth = {0x60, 23};
    auth.insert(auth.end(), card->uid().begin(), card->uid().end());
    auth.insert(auth.end(), 6, 0xFF);
    ASSERT_EQ(card->exchange(auth).kind, sim::CardReply::Kind::Data);
    Bytes trailer = {0xA0, 23, 0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x7F, 0x07, 0x88, 0x40};
    trailer.insert(trailer.end(), 6, 0x55);
    ASSERT_EQ(card->exchange(trailer).kind, sim::CardReply::Kind::Ack);
    sled->presentCard(std::move(card), 300ms);
    const Result locked =
        onCaller([&] {
            return device->write(WriteType::NDEFText, std::string("partly locked"), LockOptions::Lock);
        }).result;
    EXPECT_EQ(locked, (Result{-40, "Error locking data sector 5: Timeout expired"}));
    takeAway();
    EXPECT_EQ(read("Classic1k", uidFor("Classic1k", 1))[0][0]["data"], "partly locked");
}

// ---- torn cards -------------------------------------------------------------------

TEST_F(SledCards, TornCardFailsAndCanBeWrittenAgain) {
    // Cut at points through formatting, the lock check and the data blocks of
    // a blank Classic card, and through the other kinds' writes.
    const std::pair<const char*, int> cuts[] = {
        {"Classic1k", 2},  {"Classic1k", 12}, {"Classic1k", 31}, {"Classic1k", 33},
        {"Classic1k", 36}, {"Classic1k", 50}, {"Classic1k", 70}, {"NTAG216", 3},
        {"NTAG216", 20},   {"ISO15693", 1},   {"ISO15693", 30},
    };
    int n = 0;
    for (const auto& [kind, frames] : cuts) {
        SCOPED_TRACE(std::string(kind) + " torn after " + std::to_string(frames) + " frames");
        const Bytes uid = uidFor(kind, ++n);
        const std::string text(200, 't');
        sled->cardPresent(kind, uid, 300ms);
        Dispatch::Queue::main().after(350ms, [this, frames = frames] { sled->cardTear(frames); });
        const Result torn =
            onCaller([&] { return device->write(WriteType::NDEFText, text, LockOptions::None); }).result;
        EXPECT_EQ(torn.code, -40) << torn.text;
        takeAway();
        ASSERT_EQ(write(kind, uid, WriteType::NDEFText, text), kOk);
        EXPECT_EQ(read(kind, uid)[0][0]["data"], text);
    }
}

// ---- commands of a Classic write -----------------------------------------------------

TEST_F(SledCards, ClassicWriteCommandsFromABlankCard) {
    auto count = [](const std::vector<Bytes>& frames, std::uint8_t command) {
        std::size_t n = 0;
        for (const Bytes& f : frames) n += !f.empty() && f[0] == command;
        return n;
    };
    const Bytes uid = uidFor("Classic1k", 1);
    clearFrames();
    // 20 bytes of TLV: two data blocks.
    ASSERT_EQ(write("Classic1k", uid, WriteType::NDEFText, std::string(9, 'x')), kOk);
    std::vector<Bytes> sent = frames();
    // A sector stays authenticated for the blocks read or written in it in a
    // row until its trailer is written (these counts went down with that).
    // MAD check: one refused authentication. Formatting: an authentication
    // and a write for each of the 15 data trailers, then one authentication
    // for blocks 1, 2, 3. Lock check: an authentication and a trailer read
    // per data sector. Data: one authentication of sector 1 for block 4,
    // block 5 and block 4 again for the message's length, nothing more.
    EXPECT_EQ(count(sent, 0x60), 1u + 15u + 1u + 15u + 1u);
    EXPECT_EQ(count(sent, 0xA0), 18u + 3u);
    EXPECT_EQ(count(sent, 0x30), 15u);
    // The trailers go before the MAD, the MAD trailer last.
    std::vector<int> written;
    for (const Bytes& f : sent)
        if (f[0] == 0xA0) written.push_back(f[1]);
    EXPECT_EQ(written.front(), 7);
    EXPECT_EQ(std::vector<int>(written.begin() + 15, written.end()), (std::vector<int>{1, 2, 3, 4, 5, 4}));
    // The commands of sector 0's formatting and of the data, in order.
    // (selects left out).
    auto commands = [](const std::vector<Bytes>& frames, std::size_t from, std::size_t n) {
        std::vector<std::pair<int, int>> out;
        for (std::size_t i = from; i < frames.size() && out.size() < n; ++i)
            if (frames[i][0] != 0x93) out.emplace_back(frames[i][0], frames[i][1]);
        return out;
    };
    auto at = [&](std::uint8_t command, int block, bool last = false) {
        std::size_t found = sent.size();
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (sent[i][0] == command && sent[i][1] == block) {
                found = i;
                if (!last) break;
            }
        return found;
    };
    using Commands = std::vector<std::pair<int, int>>;
    EXPECT_EQ(commands(sent, at(0x60, 1, true), 4), (Commands{{0x60, 1}, {0xA0, 1}, {0xA0, 2}, {0xA0, 3}}));
    EXPECT_EQ(commands(sent, at(0x60, 4), 5), (Commands{{0x60, 4}, {0xA0, 4}, {0xA0, 5}, {0xA0, 4}}));
    // Block 6, and every block after, keeps what it had.
    const Bytes stored = memory(uid);
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.begin() + 48),
              Bytes(std::begin(Classic1k::kMad), std::end(Classic1k::kMad)));
    EXPECT_EQ(Bytes(stored.begin() + 96, stored.begin() + 112), Bytes(16, 0x00));

    // Formatted already: no formatting write, one authentication for both
    // MAD blocks; with the lock a write of each of the 16 trailers, behind
    // key B.
    clearFrames();
    ASSERT_EQ(write("Classic1k", uid, WriteType::NDEFText, std::string(9, 'y'), LockOptions::Lock), kOk);
    sent = frames();
    EXPECT_EQ(count(sent, 0x60), 1u + 15u + 1u);
    EXPECT_EQ(count(sent, 0x61), 16u);
    EXPECT_EQ(count(sent, 0xA0), 3u + 16u);
    EXPECT_EQ(count(sent, 0x30), 2u + 15u);
    EXPECT_EQ(commands(sent, 0, 3), (Commands{{0x60, 1}, {0x30, 1}, {0x30, 2}}));

    // A full raw write: sector by sector, one authentication for its three
    // blocks.
    const Bytes other = uidFor("Classic1k", 2);
    ASSERT_EQ(write("Classic1k", other, WriteType::RawData, std::string(720, 'r')), kOk);
    clearFrames();
    ASSERT_EQ(write("Classic1k", other, WriteType::RawData, std::string(720, 's')), kOk);
    sent = frames();
    const std::size_t data = at(0x60, 4);
    ASSERT_LT(data, sent.size());
    Commands expected;
    for (int sector = 1; sector < 16; ++sector) {
        expected.emplace_back(0x60, 4 * sector);
        for (int b = 0; b < 3; ++b) expected.emplace_back(0xA0, 4 * sector + b);
    }
    EXPECT_EQ(commands(sent, data, sent.size() - data), expected);
}

// A Type 2 read stops once the TLV walk has ended (at a Terminator TLV) in
// the 16-byte reads from page 4 when it gives NDEF records, and reads the
// whole data area otherwise, as the raw-data item holds all of it.
TEST_F(SledCards, Type2ReadsStopWhereTheTlvWalkEnds) {
    auto readPages = [&] {
        std::vector<int> pages;
        for (const Bytes& f : frames())
            if (f.size() == 2 && f[0] == 0x30) pages.push_back(f[1]);
        return pages;
    };
    auto upTo = [](int last) {  // page 3, then 4, 8, ... last
        std::vector<int> pages{3};
        for (int p = 4; p <= last; p += 4) pages.push_back(p);
        return pages;
    };
    json bbb = json::parse(R"([[{"type": "ndefText", "language": "en", "deviceName": "VardaOmnira"}]])");
    bbb[0][0]["data"] = std::string(100, 'b');
    // 03 6B, 107 bytes of record, FE: the terminator is byte 109 of the area,
    // in the seventh 16-byte read.
    const Bytes ntag = uidFor("NTAG216", 1);
    ASSERT_EQ(write("NTAG216", ntag, WriteType::NDEFText, std::string(100, 'b')), kOk);
    clearFrames();
    EXPECT_EQ(read("NTAG216", ntag), bbb);
    EXPECT_EQ(readPages(), upTo(4 + 4 * 6));

    // The walk takes every TLV: a lock control TLV, two messages and NULL
    // TLVs, the terminator in the third read (byte 40).
    const Bytes tlvs = hexBytes("0103A01044 030AD101065402656E6F6E65 00 030AD101065402656E74776F 0000000000000000 FE");
    ASSERT_EQ(tlvs.size(), 39u);
    ASSERT_EQ(write("NTAG216", ntag, WriteType::RawData, ContainerDict{tlvs, "x"}), kOk);
    clearFrames();
    EXPECT_EQ(read("NTAG216", ntag),
              json::parse(R"([[{"type": "ndefText", "data": "one", "language": "en", "deviceName": "VardaOmnira"},
                               {"type": "ndefText", "data": "two", "language": "en", "deviceName": "VardaOmnira"}]])"));
    EXPECT_EQ(readPages(), upTo(12));

    // No message: the whole 872 bytes, 54 reads and one for the last 8.
    ASSERT_EQ(write("NTAG216", ntag, WriteType::RawData, std::string("AB")), kOk);
    clearFrames();
    EXPECT_EQ(read("NTAG216", ntag), rawItem("AB", 872));
    std::vector<int> all = upTo(4 + 4 * 53);
    all.push_back(4 + (872 - 16) / 4);
    EXPECT_EQ(readPages(), all);

    // A message whose TLV runs past the area's end: the walk ends there
    // without records, and the whole area is read (NTAG213, 144 bytes).
    const Bytes short213 = uidFor("NTAG213", 2);
    ASSERT_EQ(write("NTAG213", short213, WriteType::RawData, ContainerDict{hexBytes("03FF0100D101"), "x"}), kOk);
    clearFrames();
    EXPECT_EQ(read("NTAG213", short213)[0][0]["type"], "rawData");
    EXPECT_EQ(readPages(), upTo(4 + 4 * 8));

    // A card without a container: its 48 bytes from page 4, up to the end of
    // the walk too.
    const Bytes blank = uidFor("Ultralight", 3);
    ASSERT_EQ(
        write("Ultralight", blank, WriteType::RawData, ContainerDict{hexBytes("030AD101065402656E6F6E65FE"), "x"}),
        kOk);
    clearFrames();
    EXPECT_EQ(read("Ultralight", blank),
              json::parse(R"([[{"type": "ndefText", "data": "one", "language": "en", "deviceName": "VardaOmnira"}]])"));
    EXPECT_EQ(readPages(), upTo(4));
}

// ---- events, script and UID ---------------------------------------------------------

TEST_F(SledCards, CardScriptRunsWithThePayloadAndTheFieldFollowsIt) {
    recordScripts();
    const Bytes uid = uidFor("NTAG213", 1);
    ASSERT_EQ(write("NTAG213", uid, WriteType::NDEFText, std::string("scripted")), kOk);
    EXPECT_FALSE(device->delegate()->rfidAnthenaEnabled()) << "nothing needs the field";
    ASSERT_EQ(device->setOnCardRead("OnCard", "Demo"), kOk);
    EXPECT_TRUE(device->delegate()->rfidAnthenaEnabled());
    sled->cardPresent("NTAG213", uid, 300ms);
    ASSERT_TRUE(waitFor([&] { return !urls.empty(); }, 3s));
    const std::string payload = createJSONFromPayload(
        {{{{"type", "ndefText"}, {"data", "scripted"}, {"language", "en"}, {"deviceName", "VardaOmnira"}}}});
    EXPECT_EQ(urls, (std::vector<std::string>{scriptURL("OnCard", payload)}));
    EXPECT_EQ(cVardaOmnira::lastPayload(), payload);
    // The card leaving keeps the field on while the script is set.
    takeAway();
    EXPECT_TRUE(device->delegate()->rfidAnthenaEnabled());
    ASSERT_EQ(device->setOnCardRead("", ""), kOk);
    EXPECT_FALSE(device->delegate()->rfidAnthenaEnabled());
    sled->cardPresent("NTAG213", uid, 300ms);
    waitFor([] { return false; }, 1s);
    EXPECT_EQ(urls.size(), 1u);
}

TEST_F(SledCards, UidOfTheCardWrittenWhileItStays) {
    const Result noCard{-40, "No card present"};
    EXPECT_EQ(device->getNfcCardUid(), noCard);
    const Bytes uid = {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    sled->cardPresent("NTAG216", uid, 300ms);
    ASSERT_EQ(
        onCaller([&] { return device->write(WriteType::NDEFText, std::string("uid"), LockOptions::None); }).result,
        kOk);
    EXPECT_EQ(device->getNfcCardUid(),
              (Result{0, createJSONFromPayload(
                             {{{{"type", "nfcCardUid"}, {"base64Data", Foundation::base64EncodedString(uid)}}}})}));
    takeAway();
    EXPECT_EQ(device->getNfcCardUid(), noCard);
    // A card presented for a read sets none.
    read("NTAG216", uid);
    EXPECT_EQ(device->getNfcCardUid(), noCard);
}

TEST_F(SledCards, CanceledWriteAnswersSo) {
    tapDialogAfter(500ms);
    EXPECT_EQ(onCaller([&] { return device->write(WriteType::NDEFText, std::string("x"), LockOptions::None); }).result,
              (Result{-40, "Write was canceled by user!"}));
    EXPECT_EQ(cVardaOmnira::readType(), ReadType::None);
    EXPECT_EQ(cVardaOmnira::writeLock(), LockOptions::None);
}

class SledCardsLaterSled : public SledCards {
protected:
    void SetUp() override { SledDevice::SetUp(); }
};

TEST_F(SledCardsLaterSled, ACardIsWrittenOnceAfterAFailedConnect) {
    // The device of the failed connect goes away with its delegate; only the
    // connected device's delegate writes the card.
    EXPECT_EQ(onCaller([] { return DeviceManager::shared().connect(kSled); }).result.code, -54);
    attach();
    device = connectSled();
    ASSERT_TRUE(device);
    clearFrames();
    const Bytes uid = uidFor("ISO15693", 1);
    ASSERT_EQ(write("ISO15693", uid, WriteType::NDEFText, std::string("once")), kOk);
    std::size_t writes = 0;
    for (const Bytes& f : frames()) writes += f.size() > 1 && f[1] == 0x21;
    EXPECT_EQ(writes, 6u) << "five blocks written once, and the length's block again last";
}

TEST_F(SledCards, ClassicLockingNamesTheFirstSectorItCouldNotLock) {
    // Sectors 5 and 9 were formatted elsewhere, with another key B: the lock
    // answers the first of them.
    auto card = std::make_unique<sim::Classic1kCard>(uidFor("Classic1k", 1));
    for (std::uint8_t trailerBlock : {std::uint8_t{23}, std::uint8_t{39}}) {
        card->activate();
        Bytes auth = {0x60, trailerBlock};
        auth.insert(auth.end(), card->uid().begin(), card->uid().end());
        auth.insert(auth.end(), 6, 0xFF);
        ASSERT_EQ(card->exchange(auth).kind, sim::CardReply::Kind::Data);
        Bytes trailer = {0xA0, trailerBlock, 0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x7F, 0x07, 0x88, 0x40};
        trailer.insert(trailer.end(), 6, 0x55);
        ASSERT_EQ(card->exchange(trailer).kind, sim::CardReply::Kind::Ack);
        card->powerOff();
    }
    sled->presentCard(std::move(card), 300ms);
    const Result locked =
        onCaller([&] {
            return device->write(WriteType::NDEFText, std::string("partly locked"), LockOptions::Lock);
        }).result;
    EXPECT_EQ(locked, (Result{-40, "Error locking data sector 5: Timeout expired"}));
    takeAway();
}

TEST_F(SledCards, EveryOneOf256Iso15693BlocksIsRead) {
    // 256 blocks of 4, the most one-byte block numbers reach: 1024 bytes,
    // the last block's as well.
    const Bytes uid = uidFor("ISO15693", 1);
    auto card = std::make_unique<sim::Iso15693Card>(uid, 4, 256);
    for (int block = 0; block < 256; ++block) {
        const std::uint8_t b = static_cast<std::uint8_t>(block);
        ASSERT_EQ(card->exchange(Bytes{0x02, 0x21, b, b, b, b, b}).data, (Bytes{0x00}));
    }
    Bytes raw;
    for (int block = 0; block < 256; ++block) raw.insert(raw.end(), 4, static_cast<std::uint8_t>(block));
    sled->presentCard(std::move(card), 300ms);
    const Result result = SledDevice::read(device, ReadMode::Single, ReadType::RFID);
    ASSERT_EQ(result.code, 0) << result.text;
    takeAway();
    const json item = json::parse(result.text)[0][0];
    EXPECT_EQ(item["type"], "rawData");
    EXPECT_EQ(item["base64Data"], Foundation::base64EncodedString(raw));
}

// Card exchanges run on the main thread, which is the thread that steps the
// clock: an exchange that is never answered would wait for its time-out for
// good. While this lives, a wait the real-time guard had to end fails the
// test and moves the clock on, so the exchange times out as it would on a
// real clock.
class StuckExchangeGuard {
public:
    StuckExchangeGuard()
        : watchdog_([this] {
              std::uint64_t trips = Dispatch::guardTrips();
              while (!stop_) {
                  std::this_thread::sleep_for(50ms);
                  if (Dispatch::guardTrips() == trips) continue;
                  trips = Dispatch::guardTrips();
                  ADD_FAILURE() << "a card exchange got no answer";
                  Clock::advance(2s);
              }
          }) {}
    ~StuckExchangeGuard() {
        stop_ = true;
        watchdog_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread watchdog_;
};

// The sled with either reader chip: "OBCMR6" has the RC663, "OBCMRF" the PN544.
class SledCardsOnEachChip : public SledCards, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        SledDevice::SetUp();
        sim::SledConfig config;
        config.modelNumber = GetParam();
        sled = sim::SledSimulator::create(std::move(config));
        sled->attach();
        Dispatch::drainMainQueue();
        device = connectSled();
        ASSERT_TRUE(device);
    }

    // Where the chip's record of card frames stands now.
    std::size_t mark() {
        std::size_t at = 0;
        sled->withRf([&](sim::CardField&, sim::ReaderChip* chip) {
            auto* pn544 = dynamic_cast<sim::PN544Chip*>(chip);
            at = pn544 ? pn544->messages().size() : chip->log().size();
        });
        return at;
    }

    // The first block and count - 1 of each Get Multiple Block Security
    // Status request the chip passed to a card after `from`.
    std::vector<Bytes> statusRequests(std::size_t from) {
        std::vector<Bytes> out;
        auto take = [&](const Bytes& frame) {
            if (frame.size() == 12 && frame[1] == 0x2C) out.push_back(Bytes(frame.begin() + 10, frame.end()));
        };
        sled->withRf([&](sim::CardField&, sim::ReaderChip* chip) {
            if (auto* pn544 = dynamic_cast<sim::PN544Chip*>(chip)) {
                // Card frames go to the chip's reader gate behind 0x20.
                const auto& messages = pn544->messages();
                for (std::size_t i = from; i < messages.size(); ++i)
                    if (!messages[i].bytes.empty() && messages[i].bytes[0] == 0x20)
                        take(Bytes(messages[i].bytes.begin() + 1, messages[i].bytes.end()));
            } else {
                for (std::size_t i = from; i < chip->log().size(); ++i)
                    if (chip->log()[i].command == 0x02) take(chip->log()[i].data);
            }
        });
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Chips, SledCardsOnEachChip, testing::Values("OBCMR6", "OBCMRF"));

TEST_P(SledCardsOnEachChip, A256BlockIso15693CardIsWrittenToItsLastBlock) {
    // The lock status of 256 blocks is asked in two requests of 128 blocks:
    // one answer for all of them is more than the RC663's input holds. A
    // text of 1005 characters fills the card to its last byte.
    const StuckExchangeGuard guard;
    const std::string text(1005, 'x');
    const Bytes uid = uidFor("ISO15693", 1);
    sled->presentCard(std::make_unique<sim::Iso15693Card>(uid, 4, 256), 300ms);
    const std::size_t from = mark();
    const Timed written = onCaller([&] { return device->write(WriteType::NDEFText, text, LockOptions::None); }, 10s);
    EXPECT_EQ(written.result, kOk);
    EXPECT_LT(written.took, 3s);
    EXPECT_EQ(statusRequests(from), (std::vector<Bytes>{{0, 127}, {128, 127}}));
    takeAway();
    const Bytes stored = memory(uid);
    ASSERT_EQ(stored.size(), 1024u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{0xE1, 0x40, 0x7F, 0x00}));
    EXPECT_EQ(stored.back(), 0xFE) << "the terminator in the last block";
    const json item = read("ISO15693", uid)[0];
    EXPECT_EQ(item, json::parse(R"([{"type": "ndefText", "language": "en", "deviceName": "VardaOmnira"}])")
                        .patch(json::array({{{"op", "add"}, {"path", "/0/data"}, {"value", text}}})));

    // A lock on the last block is found in the second request; nothing is
    // written. A card of 255 blocks is still asked in one.
    struct Case {
        int blocks;
        const char* refusal;
        std::vector<Bytes> requests;
    };
    const Case cases[] = {{256, "Block 255 is locked", {{0, 127}, {128, 127}}},
                          {255, "Block 254 is locked", {{0, 254}}}};
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        const Bytes lockedUid = uidFor("ISO15693", ++n);
        auto card = std::make_unique<sim::Iso15693Card>(lockedUid, 4, c.blocks);
        const std::uint8_t last = static_cast<std::uint8_t>(c.blocks - 1);
        ASSERT_EQ(card->exchange(Bytes{0x02, 0x22, last}).data, (Bytes{0x00}));
        sled->presentCard(std::move(card), 300ms);
        const std::size_t before = mark();
        const Timed refused =
            onCaller([&] { return device->write(WriteType::NDEFText, text, LockOptions::None); }, 10s);
        EXPECT_EQ(refused.result, (Result{-40, c.refusal}));
        EXPECT_LT(refused.took, 3s);
        EXPECT_EQ(statusRequests(before), c.requests);
        takeAway();
        EXPECT_EQ(memory(lockedUid), Bytes(static_cast<std::size_t>(c.blocks) * 4, 0x00));
    }
}

}  // namespace
}  // namespace sled_test
