// The sled packet format: command packets, reply status texts, the incoming
// splitter and the library's error table. Expected bytes are written out by
// hand from the packet layout, not produced by the codec under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Tavrix/Library/link/VardaPacket.h"
#include "Tavrix/Library/link/VardaPacketSplitter.h"
#include "Tavrix/Library/misc/TVErrors.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A sled-to-host packet: 00, N, code, 02, id, payload.
Bytes sledPacket(std::uint8_t code, Bytes payload, std::uint8_t id = 0x11) {
    Bytes p(6 + payload.size());
    p[1] = std::uint8_t(payload.size() >> 8);
    p[2] = std::uint8_t(payload.size());
    p[3] = code;
    p[4] = 0x02;
    p[5] = id;
    std::copy(payload.begin(), payload.end(), p.begin() + 6);
    return p;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Recorder : VardaPacketSplitter::Sink {
    std::vector<Bytes> events, replies, rf, sam;
    void onEvent(Bytes e) override { events.push_back(std::move(e)); }
    void onReply(std::span<const std::uint8_t> p) override { replies.emplace_back(p.begin(), p.end()); }
    void onRfData(Bytes d) override { rf.push_back(std::move(d)); }
    void onSamData(std::span<const std::uint8_t> d) override { sam.emplace_back(d.begin(), d.end()); }
};

// Feeds bytes through a held buffer the way the stream does: whatever the
// splitter leaves unconsumed stays at the front for the next feed.
struct Channel {
    VardaPacketSplitter splitter;
    Recorder sink;
    Bytes held;
    int nChannels = 2;
    int channel = 0;
    void feed(const Bytes& bytes) {
        held.insert(held.end(), bytes.begin(), bytes.end());
        const std::size_t used = splitter.accessoryData(channel, held.data(), held.size(), nChannels, sink);
        ASSERT_LE(used, held.size());
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
    }
};

TEST(TavrixPacket, CommandPacketLayout) {
    std::uint8_t out[VardaPacket::kMaxPacketSize];
    const Bytes data{0x00, 0x01};
    const std::size_t n = VardaPacket::buildCommand(out, 0x09, 0xFE, data);
    EXPECT_EQ(Bytes(out, out + n), (Bytes{0x00, 0x00, 0x02, 0x09, 0x01, 0xFE, 0x00, 0x01}));

    const Bytes big(0x0123, 0xAB);
    const std::size_t m = VardaPacket::buildCommand(out, 0x21, 0, big);
    ASSERT_EQ(m, 6u + 0x123);
    EXPECT_EQ(out[1], 0x01);
    EXPECT_EQ(out[2], 0x23);
}

TEST(TavrixPacket, ChannelOneRidesOnChannelZeroOfAOneChannelSled) {
    const auto out = VardaPacket::outgoing(1, 1, 0x04);
    EXPECT_EQ(out.channel, 0);
    EXPECT_EQ(out.code, 0xE4);
    const auto two = VardaPacket::outgoing(2, 1, 0x04);
    EXPECT_EQ(two.channel, 1);
    EXPECT_EQ(two.code, 0x04);
    // A channel the sled does not have falls back to channel 0.
    EXPECT_EQ(VardaPacket::outgoing(2, 5, 0x03).channel, 0);

    const auto in = VardaPacket::incoming(1, 0, 0xE5);
    EXPECT_EQ(in.channel, 1);
    EXPECT_EQ(in.code, 0x05);
    EXPECT_EQ(VardaPacket::incoming(1, 0, 0xF0).channel, 0);
    EXPECT_EQ(VardaPacket::incoming(2, 1, 0xE5).code, 0xE5);
}

TEST(TavrixPacket, StatusBytesBecomeTheirErrors) {
    struct Case {
        std::uint8_t status;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {1, -1, "General error: channel=0, command=15"},
        {2, -9, "Invalid data length: channel=0, command=15"},
        {3, -9, "Invalid argument: channel=0, command=15"},
        {4, -17, "Invalid command: channel=0, command=15"},
        {5, -6, "Timeout: channel=0, command=15"},
        {6, -16, "Module inactive: channel=0, command=15"},
        {7, -20, "Operation is not permitted: channel=0, command=15"},
        {8, -9, "Authentication required or authentication attempt failed: channel=0, command=15"},
        {9, -5, "Module busy: channel=0, command=15"},
        {12, -1, "Unknown error 12/3: channel=0, command=15"},
    };
    EXPECT_FALSE(VardaPacket::statusError(0, 0, 0, 0x15));
    for (const auto& c : cases) {
        auto e = VardaPacket::statusError(c.status, 3, 0, 0x15);
        ASSERT_TRUE(e) << int(c.status);
        EXPECT_EQ(e->code, c.code) << int(c.status);
        EXPECT_EQ(e->message, c.text);
        EXPECT_EQ(e->domain, "com.tavrix.errors");
    }
    EXPECT_EQ(VardaPacket::statusError(4, 0, 1, 0xE4)->message, "Invalid command: channel=1, command=e4");
}

TEST(TavrixPacket, RoutesEventsRepliesAndIgnoredPackets) {
    Channel ch;
    const Bytes barcode = sledPacket(0x05, {0x00, 0x00, 'B', '1', '2'});
    const Bytes reply = sledPacket(0x15, {0x00, 0x00, 0x01});
    const Bytes bluetooth = sledPacket(0x1E, {0x01});
    ch.feed(cat({barcode, bluetooth, reply}));
    ASSERT_EQ(ch.sink.events.size(), 1u);
    EXPECT_EQ(ch.sink.events[0], (Bytes{0x00, 0x05, 0x00, 0x00, 'B', '1', '2'}));
    ASSERT_EQ(ch.sink.replies.size(), 1u);
    EXPECT_EQ(ch.sink.replies[0], reply);
    EXPECT_TRUE(ch.held.empty());

    // Channel 1 of a two-channel sled: 0x05 is the encrypted stripe event,
    // 0x04 a reply.
    Channel msr;
    msr.channel = 1;
    msr.feed(cat({sledPacket(0x05, {0, 0, 0x12, 0xAA}), sledPacket(0x04, {0, 0, 2})}));
    ASSERT_EQ(msr.sink.events.size(), 1u);
    EXPECT_EQ(msr.sink.events[0][0], 1);
    EXPECT_EQ(msr.sink.replies.size(), 1u);

    // A one-channel sled sends the stripe event as 0xE5 on channel 0.
    Channel one;
    one.nChannels = 1;
    one.feed(sledPacket(0xE5, {0, 0, 0x12, 0xAA}));
    ASSERT_EQ(one.sink.events.size(), 1u);
    EXPECT_EQ(one.sink.events[0], (Bytes{0x01, 0x05, 0, 0, 0x12, 0xAA}));
}

TEST(TavrixPacket, PacketsSplitAcrossReadsWaitForTheirLastByte) {
    Channel ch;
    const Bytes event = sledPacket(0x06, {0, 0, 1});
    const Bytes reply = sledPacket(0x03, {0, 0});
    const Bytes stream = cat({event, reply});
    for (std::size_t i = 0; i < stream.size(); ++i) ch.feed({stream[i]});
    EXPECT_EQ(ch.sink.events.size(), 1u);
    EXPECT_EQ(ch.sink.replies.size(), 1u);
    EXPECT_TRUE(ch.held.empty());
}

TEST(TavrixPacket, WrongDirectionDropsWhatIsHeld) {
    Channel ch;
    Bytes bad = sledPacket(0x05, {0, 0, 'B', '1'});
    bad[4] = 0x01;
    ch.feed(cat({bad, sledPacket(0x05, {0, 0, 'B', '2'})}));
    EXPECT_TRUE(ch.sink.events.empty());
    EXPECT_TRUE(ch.held.empty());
    ch.feed(sledPacket(0x05, {0, 0, 'B', '3'}));
    EXPECT_EQ(ch.sink.events.size(), 1u);
}

TEST(TavrixPacket, OversizedPacketDropsOnlyItsOwnBytes) {
    // A barcode of 5000 bytes cannot fit a channel buffer of 4112 bytes. Its
    // bytes arrive in reads of every size; the packets before and after it,
    // in the same reads, still count.
    const Bytes before = sledPacket(0x05, {0, 0, 'B', '1'});
    const Bytes oversized = sledPacket(0x05, cat({{0, 0, 'B'}, Bytes(5000, 'x')}));
    const Bytes after = sledPacket(0x05, {0, 0, 'B', '2'});
    const Bytes stream = cat({before, oversized, after, sledPacket(0x06, {0, 0, 1})});
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{4112}}) {
        SCOPED_TRACE(piece);
        Channel ch;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            ch.feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                          stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + piece))));
        ASSERT_EQ(ch.sink.events.size(), 3u);
        EXPECT_EQ(ch.sink.events[0], (Bytes{0x00, 0x05, 0, 0, 'B', '1'}));
        EXPECT_EQ(ch.sink.events[1], (Bytes{0x00, 0x05, 0, 0, 'B', '2'}));
        EXPECT_EQ(ch.sink.events[2], (Bytes{0x00, 0x06, 0, 0, 1}));
        EXPECT_TRUE(ch.held.empty());
    }
    // The largest length a packet can declare: once its bytes have passed,
    // the next packet is read.
    Channel largest;
    largest.feed({0x00, 0xFF, 0xFF, 0x05, 0x02, 0x00});
    EXPECT_TRUE(largest.held.empty());
    largest.feed(Bytes(0xFFFF, 0x00));
    EXPECT_TRUE(largest.sink.events.empty());
    largest.feed(sledPacket(0x06, {0, 0, 1}));
    EXPECT_EQ(largest.sink.events.size(), 1u);
    // A connect starts the channel clean.
    Channel reconnected;
    reconnected.feed({0x00, 0xFF, 0xFF, 0x05, 0x02, 0x00});
    reconnected.splitter.reset();
    reconnected.feed(sledPacket(0x06, {0, 0, 1}));
    EXPECT_EQ(reconnected.sink.events.size(), 1u);
}

TEST(TavrixPacket, AnOversizedPacketOnOneChannelDropsNothingOfTheOther) {
    // Both channels go through one splitter, each from its own receive
    // buffer: while the barcode channel drops the rest of an oversized
    // packet, the other channel's packets arrive whole.
    VardaPacketSplitter splitter;
    Recorder sink;
    const Bytes oversized = sledPacket(0x05, cat({{0, 0, 'B'}, Bytes(5000, 'x')}));
    const Bytes firstHalf(oversized.begin(), oversized.begin() + 2500);
    const Bytes secondHalf(oversized.begin() + 2500, oversized.end());
    EXPECT_EQ(splitter.accessoryData(0, firstHalf.data(), firstHalf.size(), 2, sink), firstHalf.size());
    const Bytes other = sledPacket(0x06, {0, 0, 1});
    EXPECT_EQ(splitter.accessoryData(1, other.data(), other.size(), 2, sink), other.size());
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0], (Bytes{0x01, 0x06, 0, 0, 1}));
    // The barcode channel goes on dropping its packet, then reads the next.
    const Bytes rest = cat({secondHalf, sledPacket(0x05, {0, 0, 'B', '2'})});
    EXPECT_EQ(splitter.accessoryData(0, rest.data(), rest.size(), 2, sink), rest.size());
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[1], (Bytes{0x00, 0x05, 0, 0, 'B', '2'}));
}

TEST(TavrixPacket, ShortPayloadsAreNotReadPastTheirEnd) {
    Channel ch;
    // Reader-chip data and module data need their status bytes (and the
    // module's sub-code) before any data.
    ch.feed(cat({sledPacket(0x1F, {}), sledPacket(0x1F, {0x00}), sledPacket(0x3D, {0, 0}),
                 sledPacket(0x3D, {0, 0, 4, 9}), sledPacket(0x1F, {0, 0, 7, 8}), sledPacket(0x3D, {0, 0, 5, 9})}));
    ASSERT_EQ(ch.sink.rf.size(), 1u);
    EXPECT_EQ(ch.sink.rf[0], (Bytes{7, 8}));
    ASSERT_EQ(ch.sink.sam.size(), 1u);
    EXPECT_EQ(ch.sink.sam[0], (Bytes{9}));
    // An event without payload still arrives as its two header bytes; the
    // decoder decides what it can read.
    ch.feed(sledPacket(0x05, {}));
    ASSERT_EQ(ch.sink.events.size(), 1u);
    EXPECT_EQ(ch.sink.events[0], (Bytes{0x00, 0x05}));
}

TEST(TavrixPacket, RepliesLargerThanTheReplyBufferAreNotStored) {
    Channel ch;
    ch.feed(sledPacket(0x21, Bytes(2042, 0)));
    EXPECT_EQ(ch.sink.replies.size(), 1u);
    ch.feed(sledPacket(0x21, Bytes(2043, 0)));
    EXPECT_EQ(ch.sink.replies.size(), 1u);
    EXPECT_TRUE(ch.held.empty());
}

TEST(TavrixPacket, BarcodeInPartsIsJoinedIntoOneEvent) {
    Channel ch;
    ch.feed(cat({sledPacket(0x26, {0, 0, 'B', '4', '0'}), sledPacket(0x27, {'0', '6'}), sledPacket(0x28, {'3', '8'})}));
    ASSERT_EQ(ch.sink.events.size(), 1u);
    EXPECT_EQ(ch.sink.events[0], (Bytes{0x00, 0x05, 0, 0, 'B', '4', '0', '0', '6', '3', '8'}));

    // Parts that would pass the join buffer are dropped; the last part still
    // produces the event.
    Channel big;
    big.feed(sledPacket(0x26, Bytes(4000, 'a')));
    big.feed(sledPacket(0x27, Bytes(200, 'b')));
    big.feed(sledPacket(0x28, Bytes(100, 'c')));
    ASSERT_EQ(big.sink.events.size(), 1u);
    EXPECT_EQ(big.sink.events[0].size(), 2u + 4000 + 100);
    EXPECT_EQ(big.sink.events[0].back(), 'c');

    // A second barcode in parts right after the first holds only its own parts.
    Channel twice;
    twice.feed(cat({sledPacket(0x26, {0, 0, 'T', 'A', 'B'}), sledPacket(0x27, {'C', 'D'}), sledPacket(0x28, {'E'}),
                    sledPacket(0x26, {0, 0, 'T', 'X'}), sledPacket(0x28, {'Y'})}));
    ASSERT_EQ(twice.sink.events.size(), 2u);
    EXPECT_EQ(twice.sink.events[0], (Bytes{0x00, 0x05, 0, 0, 'T', 'A', 'B', 'C', 'D', 'E'}));
    EXPECT_EQ(twice.sink.events[1], (Bytes{0x00, 0x05, 0, 0, 'T', 'X', 'Y'}));

    // A part without a first part never has its bytes overwritten by the header.
    Channel orphan;
    orphan.feed(cat({sledPacket(0x27, {0, 0, 'B'}), sledPacket(0x28, {'7'})}));
    ASSERT_EQ(orphan.sink.events.size(), 1u);
    EXPECT_EQ(orphan.sink.events[0], (Bytes{0x00, 0x05, 0, 0, 'B', '7'}));
}

TEST(TavrixErrors, TableTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "Operation successful"},
        {-17, "Invalid command"},
        {-21, "Invalid command"},
        {-23, "Permission denied"},
        {-24, "Unknown error"},
        {5, "Unknown error"},
        {-11005, "Encrypted magnetic head command no response from the magnetic chip"},
        {-11010, "Unknown error"},
        {-11023, "Encrypted magnetic head hardware failure"},
        {-16549, "Printer head is overheated"},
        {-16501, "Generic error"},
        {-16550, "Unknown error"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(TVErrors::getErrorDescription(code), text) << code;
    const LibError e = TVUNIGlobals::emsrError(-11002);
    EXPECT_EQ(e.code, -11002);
    EXPECT_EQ(e.message, "Encrypted magnetic head no permission error");
}

// The names stand for the rows whose texts they are named after.
TEST(TavrixErrors, NamedCodesAreTheirRows) {
    const std::tuple<int, int, const char*> cases[] = {
        {TVErrors::kSuccess, 0, "Operation successful"},
        {TVErrors::kGeneralError, -1, "General error / Unknown error"},
        {TVErrors::kOpenError, -3, "Open error"},
        {TVErrors::kBusy, -5, "Device or resource busy"},
        {TVErrors::kTimeout, -6, "Timeout expired"},
        {TVErrors::kUnsupported, -7, "Unsupported method or operation"},
        {TVErrors::kInvalidParameter, -9, "Invalid parameter"},
        {TVErrors::kNoSuchResource, -16, "The device or resource does not exists"},
        {TVErrors::kInvalidCommand, -17, "Invalid command"},
        {TVErrors::kNoMoreItems, -19, "No more items"},
        {TVErrors::kCommandFailed, -20, "Command Failed"},
        {TVErrors::kInvalidCommand2, -21, "Invalid command"},
        {TVErrors::kPermissionDenied, -23, "Permission denied"},
        {TVErrors::kHeadNoResponse, -11005, "Encrypted magnetic head command no response from the magnetic chip"},
        {TVErrors::kHeadStatusBase - 1, -11001, "Encrypted magnetic head invalid command sent"},
    };
    for (const auto& [named, code, text] : cases) {
        EXPECT_EQ(named, code) << text;
        EXPECT_EQ(TVErrors::getErrorDescription(named), text) << code;
    }
}

}  // namespace
