// A full NDEF write and read of each card kind through the sled library and
// the simulated RC663 (real clock): the time, and the card frames the chip
// sent for it. BM_CardFrames: for each card kind's write (to a blank card),
// write with the lock and read of a 110-byte message TLV, the card frames
// sent ("frames") beside the frames needed for the same blocks, reads and
// order ("needed"): one authentication per sector and phase (an
// authentication of the sector already open with the same key, no trailer
// written since, is not needed) and, for a Type 2 read, the container read
// and the 16-byte reads up to the Terminator TLV.
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Sled/RC663Chip.h"
#include "Simulator/Sled/SledSimulator.h"
#include "Sources/Nfc/VardaNdef.h"
#include "Sources/Sled/Classic1k.h"
#include "Sources/Sled/Iso15693.h"
#include "Sources/Sled/Ultralight.h"
#include "Tavrix/Library/facade/Tavrix.h"
#include "Tavrix/Library/rf/TVRFCardInfo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Cards : TavrixDelegate {
    std::mutex m;
    std::optional<TVRFCardInfo> card;
    std::atomic<int> state{0};
    bool rfCardDetected(int, const TVRFCardInfo& info) override {
        std::lock_guard g(m);
        card = info;
        return true;
    }
    bool connectionState(int s) override {
        state = s;
        return true;
    }
};

// A connected simulated sled with its field started, on real time; stopped
// when the rig goes.
struct SledWithField {
    std::shared_ptr<Cards> cards = std::make_shared<Cards>();
    std::shared_ptr<Tavrix> tavrix = Tavrix::sharedPointer();
    std::shared_ptr<sim::SledSimulator> sled = sim::SledSimulator::create();

    bool start() {
        Dispatch::Clock::useReal();
        tavrix->addDelegate(cards);
        sled->attach();
        tavrix->connect();
        return Dispatch::runMainQueueUntil([&] { return cards->state == 2; }, std::chrono::seconds(10)) &&
               tavrix->rfInit(0x21, nullptr);
    }
    ~SledWithField() {
        tavrix->rfClose(nullptr);
        tavrix->disconnect();
        sled->detach();
        Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100));
    }
};

// The TLV of one text record of 100 characters.
Bytes message() {
    Bytes payload{0x02, 'e', 'n'};
    payload.insert(payload.end(), 100, 'b');
    return VardaNdef::wrapDataIntoTlv(
        *VardaNdef::generateNdefMessage(ContainerDict{payload, "T"}, CustomNdef::NFCTypeNameFormat::nfcWellKnown),
        true);
}

void BM_CardWriteAndRead(benchmark::State& state, const std::string& kind, Bytes uid) {
    SledWithField rig;
    if (!rig.start()) {
        state.SkipWithError("the sled did not start its field");
        return;
    }
    auto& cards = rig.cards;
    auto& tavrix = rig.tavrix;
    auto& sled = rig.sled;
    sled->cardPresent(kind, uid);
    if (!Dispatch::runMainQueueUntil(
            [&] {
                std::lock_guard g(cards->m);
                return cards->card.has_value();
            },
            std::chrono::seconds(5))) {
        state.SkipWithError("the card was not detected");
        return;
    }
    const RfidCardIndexStruct handle{cards->card->cardIndex, std::make_shared<const TVRFCardInfo>(*cards->card)};
    const Bytes tlv = message();
    std::size_t frames = 0;
    for (auto _ : state) {
        sled->withRf([](sim::CardField&, sim::ReaderChip* chip) { chip->clearLog(); });
        Result written;
        std::optional<PayloadItem> read;
        switch (handle.info->type) {
        case 2:
            written = Classic1k::writeClassic1k(tavrix, handle, tlv, true, false);
            read = Classic1k::processMifare1k(handle.index, tavrix);
            break;
        case 4:
            written = Ultralight::writeUltralight(tavrix, handle, tlv, true, false);
            read = Ultralight::processUltralight(handle.index, tavrix);
            break;
        default:
            written = Iso15693::writeIso15693(tavrix, handle, tlv, true, false);
            read = Iso15693::processIso15693(handle.index, tavrix, *handle.info);
            break;
        }
        if (written.code != 0 || !read) {
            state.SkipWithError("the write or the read failed");
            break;
        }
        sled->withRf([&](sim::CardField&, sim::ReaderChip* chip) { frames = chip->log().size(); });
    }
    state.counters["frames"] = static_cast<double>(frames);
}

// The card frames (selects, authentications, reads, writes) the chip sent.
std::vector<Bytes> cardFrames(sim::SledSimulator& sled) {
    std::vector<Bytes> frames;
    sled.withRf([&](sim::CardField&, sim::ReaderChip* chip) {
        for (const auto& f : chip->log())
            if ((f.command == 0x02 || f.command == 0x09) && !f.data.empty()) frames.push_back(f.data);
    });
    return frames;
}

// The frames a MIFARE exchange needs: every frame but the authentications
// of a sector that is open already with the same key and whose trailer has
// not been written since (a select closes it).
std::size_t neededMifare(const std::vector<Bytes>& frames) {
    std::size_t needed = 0;
    std::optional<Bytes> open;  // the authentication frame of the open sector
    for (const Bytes& f : frames) {
        const std::uint8_t command = f[0];
        if (command == 0x60 || command == 0x61) {
            Bytes key(f.begin() + 2, f.end());
            key.insert(key.begin(), {command, static_cast<std::uint8_t>(f[1] / 4)});
            if (open == key) continue;
            open = key;
        } else if (command == 0x93) {
            open.reset();
        } else if (command == 0xA0 && f.size() > 1 && f[1] % 4 == 3) {
            open.reset();
        }
        ++needed;
    }
    return needed;
}

enum class Op { Write, WriteAndLock, Read };

void BM_CardFrames(benchmark::State& state, const std::string& kind, Op op) {
    SledWithField rig;
    if (!rig.start()) {
        state.SkipWithError("the sled did not start its field");
        return;
    }
    auto& cards = rig.cards;
    auto& tavrix = rig.tavrix;
    auto& sled = rig.sled;
    const Bytes tlv = message();
    std::size_t frames = 0, needed = 0;
    std::uint8_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A blank card for each round.
        Bytes uid = kind == "Classic1k"  ? Bytes{0xC1, 7, 7, ++n}
                    : kind == "ISO15693" ? Bytes{++n, 2, 3, 4, 5, 6, 7, 0xE0}
                                         : Bytes{4, 7, 7, 7, 7, 7, ++n};
        {
            std::lock_guard g(cards->m);
            cards->card.reset();
        }
        // The card before leaves; the library notices and detects the next.
        sled->cardRemove();
        tavrix->rfRemoveCard(0, nullptr);
        Dispatch::runMainQueueUntil([&] { return !tavrix->removalPollRunning(); }, std::chrono::seconds(5));
        const std::string refused = sled->cardPresent(kind, uid);
        if (!refused.empty() || !Dispatch::runMainQueueUntil(
                                    [&] {
                                        std::lock_guard g(cards->m);
                                        return cards->card.has_value();
                                    },
                                    std::chrono::seconds(5))) {
            state.SkipWithError(("the card was not detected " + refused).c_str());
            break;
        }
        const RfidCardIndexStruct handle{cards->card->cardIndex, std::make_shared<const TVRFCardInfo>(*cards->card)};
        auto write = [&](bool lock) {
            switch (handle.info->type) {
            case 2: return Classic1k::writeClassic1k(tavrix, handle, tlv, true, lock);
            case 4: return Ultralight::writeUltralight(tavrix, handle, tlv, true, lock);
            default: return Iso15693::writeIso15693(tavrix, handle, tlv, true, lock);
            }
        };
        if (op == Op::Read && write(false).code != 0) {
            state.SkipWithError("the write failed");
            break;
        }
        sled->withRf([](sim::CardField&, sim::ReaderChip* chip) { chip->clearLog(); });
        state.ResumeTiming();
        bool ok = true;
        if (op == Op::Read) {
            switch (handle.info->type) {
            case 2: ok = Classic1k::processMifare1k(handle.index, tavrix).has_value(); break;
            case 4: ok = Ultralight::processUltralight(handle.index, tavrix).has_value(); break;
            default: ok = Iso15693::processIso15693(handle.index, tavrix, *handle.info).has_value(); break;
            }
        } else {
            ok = write(op == Op::WriteAndLock).code == 0;
        }
        if (!ok) {
            state.SkipWithError("the card operation failed");
            break;
        }
        const std::vector<Bytes> sent = cardFrames(*sled);
        frames = sent.size();
        needed = kind == "ISO15693" ? sent.size() : neededMifare(sent);
        if (op == Op::Read && handle.info->type == 4) {
            // The container read, then the 16-byte reads from page 4 up to
            // the Terminator TLV (the TLVs sit right at the area's start),
            // and the selects the exchange made.
            std::size_t selects = 0;
            for (const Bytes& f : sent) selects += f[0] == 0x93;
            needed = selects + 1 + (tlv.size() + 15) / 16;
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["needed"] = static_cast<double>(needed);
}

#define CARD_FRAMES(kind)                                                                                         \
    BENCHMARK_CAPTURE(BM_CardFrames, kind##_write, std::string(#kind), Op::Write)->Iterations(3);                 \
    BENCHMARK_CAPTURE(BM_CardFrames, kind##_write_and_lock, std::string(#kind), Op::WriteAndLock)->Iterations(3); \
    BENCHMARK_CAPTURE(BM_CardFrames, kind##_read, std::string(#kind), Op::Read)->Iterations(3)
CARD_FRAMES(Classic1k);
CARD_FRAMES(NTAG213);
CARD_FRAMES(NTAG215);
CARD_FRAMES(NTAG216);
CARD_FRAMES(ISO15693);

BENCHMARK_CAPTURE(BM_CardWriteAndRead, Classic1k, std::string("Classic1k"), Bytes{0xC1, 1, 2, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardWriteAndRead, NTAG213, std::string("NTAG213"), Bytes{4, 1, 2, 3, 4, 5, 6})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardWriteAndRead, NTAG216, std::string("NTAG216"), Bytes{4, 1, 2, 3, 4, 5, 7})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardWriteAndRead, ISO15693, std::string("ISO15693"), Bytes{1, 2, 3, 4, 5, 6, 7, 0xE0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
