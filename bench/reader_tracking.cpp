// One poll's tag tracking in the reader device: the inventory's records
// turned into tags and compared with the previous inventory, for a full
// answer (134 tags) and for 10000 tags. Steady: the same field every poll.
// Churn: every poll a tenth of the field is replaced, so arrivals and
// departures are counted and the recent-tag list grows and is cut.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "Sources/Reader/QRFMini.h"

namespace {

std::vector<TagRecord> field(int tags, int offset) {
    std::vector<TagRecord> records;
    records.reserve(static_cast<std::size_t>(tags));
    for (int i = 0; i < tags; ++i) {
        TagRecord r = emptyTagRecord();
        const unsigned id = static_cast<unsigned>(i + offset);
        const std::uint8_t epc[12] = {0xE2,
                                      0x80,
                                      0x11,
                                      0x60,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<std::uint8_t>(id >> 24),
                                      static_cast<std::uint8_t>(id >> 16),
                                      static_cast<std::uint8_t>(id >> 8),
                                      static_cast<std::uint8_t>(id)};
        std::copy(std::begin(epc), std::end(epc), r.idBytes);
        r.idLength = 12;
        records.push_back(r);
    }
    return records;
}

void BM_TrackSteadyField(benchmark::State& state) {
    const int tags = static_cast<int>(state.range(0));
    auto device = QRFMini::init("QRF-0001", DeviceType::QRFMini);
    const auto records = field(tags, 0);
    device->inventoryReceived(0, records);
    for (auto _ : state) device->inventoryReceived(0, records);
    state.SetItemsProcessed(state.iterations() * tags);
}

void BM_TrackChurningField(benchmark::State& state) {
    const int tags = static_cast<int>(state.range(0));
    auto device = QRFMini::init("QRF-0001", DeviceType::QRFMini);
    // Ten fields, each shifted by a tenth: every poll a tenth leaves and a tenth arrives.
    std::vector<std::vector<TagRecord>> fields;
    for (int k = 0; k < 10; ++k) fields.push_back(field(tags, k * (tags / 10 + 1)));
    device->inventoryReceived(0, fields[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        device->inventoryReceived(0, fields[next]);
        next = (next + 1) % fields.size();
    }
    state.SetItemsProcessed(state.iterations() * tags);
}

}  // namespace

BENCHMARK(BM_TrackSteadyField)->Arg(134)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackChurningField)->Arg(134)->Arg(10000)->Unit(benchmark::kMicrosecond);
