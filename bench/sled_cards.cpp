// A full NDEF write and read of each card kind through the sled library and
// the simulated RC663 (real clock): the time, and the card frames the chip
// sent for it.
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
#include "Tavrix/Library/comm/Tavrix.h"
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

// The TLV of one text record of 100 characters.
Bytes message() {
    Bytes payload{0x02, 'e', 'n'};
    payload.insert(payload.end(), 100, 'b');
    return VardaNdef::wrapDataIntoTlv(*VardaNdef::generateNdefMessage(ContainerDict{payload, "T"},
                                                                       CustomNdef::NFCTypeNameFormat::nfcWellKnown),
                                      true);
}

void BM_CardWriteAndRead(benchmark::State& state, const std::string& kind, Bytes uid) {
    Dispatch::Clock::useReal();
    auto cards = std::make_shared<Cards>();
    auto tavrix = Tavrix::sharedPointer();
    tavrix->addDelegate(cards);
    auto sled = sim::SledSimulator::create();
    sled->attach();
    tavrix->connect();
    if (!Dispatch::runMainQueueUntil([&] { return cards->state == 2; }, std::chrono::seconds(10)) ||
        !tavrix->rfInit(0x21, nullptr)) {
        state.SkipWithError("the sled did not start its field");
        return;
    }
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
    tavrix->rfClose(nullptr);
    tavrix->disconnect();
    sled->detach();
    Dispatch::runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100));
}

BENCHMARK_CAPTURE(BM_CardWriteAndRead, Classic1k, std::string("Classic1k"), Bytes{0xC1, 1, 2, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardWriteAndRead, NTAG213, std::string("NTAG213"), Bytes{4, 1, 2, 3, 4, 5, 6})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardWriteAndRead, NTAG216, std::string("NTAG216"), Bytes{4, 1, 2, 3, 4, 5, 7})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CardWriteAndRead, ISO15693, std::string("ISO15693"), Bytes{1, 2, 3, 4, 5, 6, 7, 0xE0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
