// Host parameter lists of mixed, arbitrary values into the command
// dictionary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/FMX/FMX.h"
#include "Sources/Frame/ParametersUtilities.h"

namespace {

// Turns raw bytes into at most 32 typed values and checks the dictionary that ParametersUtilities
// builds from them. One Reader goes by reference through successive nextValue calls, so each value
// starts where the previous one ended. Reads past the end give zeros or shortened strings, so
// truncated input still yields a value.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string bytes(size_t n) {
        n = std::min(n, size - std::min(at, size));
        std::string out(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return out;
    }
};

// Consumes at least the type byte, so the caller's loop advances even for types that read nothing
// more.
fmx::Data nextValue(Reader& r) {
    fmx::Data d;
    const uint8_t type = r.byte() % 10;
    switch (type) {
    case fmx::Data::kDTText: {
        const std::string raw = r.bytes(r.byte());
        std::u16string units(raw.size() / 2, u'\0');
        // An odd last byte is dropped: 5 raw bytes make 2 units, and 4 bytes are copied.
        std::memcpy(units.data(), raw.data(), units.size() * 2);  // any units, lone surrogates too
        fmx::Text t;
        t.setUnits(units);
        d.SetAsText(t, fmx::Locale());
        break;
    }
    case fmx::Data::kDTNumber: {
        // Zeroed first because fewer than 8 bytes may remain, and the copy then fills only part of
        // the double.
        double v = 0;
        const std::string raw = r.bytes(sizeof v);
        std::memcpy(&v, raw.data(), raw.size());
        d.SetAsNumber(fmx::FixPt(v));
        break;
    }
    case fmx::Data::kDTBoolean: d.SetAsBoolean(r.byte() & 1); break;
    case fmx::Data::kDTBinary: {
        fmx::BinaryData container;
        const int streams = r.byte() % 4;
        for (int i = 0; i < streams; ++i) {
            // The appended spaces keep indices 0 to 3 valid when the input runs out. These four
            // bytes are consumed even if the flag then selects FNAM.
            const std::string type4 = r.bytes(4) + "    ";
            const bool name = r.byte() & 1;
            const std::string content = r.bytes(r.byte());
            container.AddStream(
                name ? fmx::QuadChar('F', 'N', 'A', 'M') : fmx::QuadChar(type4[0], type4[1], type4[2], type4[3]),
                std::vector<uint8_t>(content.begin(), content.end()));
        }
        if (r.byte() == 0xFF) container.SetReadErrorForTest(100);
        d.SetBinaryData(container);
        break;
    }
    default:
        d.SetNativeTypeForTest(type);  // invalid, date, time, timestamp, unknown
        break;
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    fmx::DataVect parameters;
    while (!r.empty() && parameters.Size() < 32) parameters.PushBack(nextValue(r));
    auto dict = ParametersUtilities::convertFMParametersToObjC(parameters);
    if (dict) {
        // Fewer entries than parameters is accepted.
        if (dict->size() > parameters.Size()) std::abort();
        for (const auto& [key, value] : *dict) {
            if (key.rfind("param_", 0) != 0) std::abort();
            if (const auto* c = std::get_if<ContainerDict>(&value))
                if (!c->data || !c->mime_type || c->mime_type->empty()) std::abort();
        }
    }
    return 0;
}
