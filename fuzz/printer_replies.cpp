// Printer replies into the library: identification ids into the model
// lookup, feature replies into the feature-reading models, status replies
// into the framed status call. A port of our own hands out the fuzz bytes
// as the printer's answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Other/PrinterFeatures.h"
#include "Selvoran/Other/PrinterStatus.h"
#include "Selvoran/Printers/PrnSupported.h"

namespace {

// Answers each request with the next reply; nothing once they are used up.
class ReplyPort : public CommPort {
public:
    std::deque<PrnBytes> replies;
    bool IsCommunicationOpen(SelvoranLibError*) override { return true; }
    bool WriteDataToDevice(std::span<const std::uint8_t>, SelvoranLibError* e) override {
        SelvoranError::Init(e);
        return true;
    }
    void ClearReadBuffer(SelvoranLibError* e) override { SelvoranError::Init(e); }
    std::optional<PrnBytes> WriteDataForResponse(std::span<const std::uint8_t>, int wanted,
                                                 SelvoranLibError* e) override {
        SelvoranError::Init(e);
        if (replies.empty()) return std::nullopt;
        PrnBytes r = std::move(replies.front());
        replies.pop_front();
        if (wanted > 0) {
            if (r.size() < static_cast<std::size_t>(wanted)) return std::nullopt;  // a read that timed out
            r.resize(static_cast<std::size_t>(wanted));
        }
        return r;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0-1: the printer id; the rest: replies, each one length byte
    // followed by that many bytes.
    const int id = data[0] * 256 + data[1];
    auto port = std::make_shared<ReplyPort>();
    for (std::size_t i = 2; i < size;) {
        const std::size_t n = data[i++];
        const std::size_t take = std::min(n, size - i);
        port->replies.emplace_back(data + i, data + i + take);
        i += take;
    }
    // Decoders on their own.
    for (const PrnBytes& r : port->replies) {
        auto f = PrinterFeatures::initWithBuffer(r);
        if (f && r.size() != (r[0] & 0x0Fu) && r.size() != (r[0] & 0x0Fu) + 1) std::abort();
    }

    SelvoranLibError err;
    auto printer = PrnSupported::GetPrinterClass(id, port, &err);
    if (!printer) {
        if (err.code != 6) std::abort();
        return 0;
    }
    if (printer->GetPageWidth() <= 0 || printer->GetPrinterName().empty()) std::abort();
    for (int i = 0; i < 3; ++i) {
        auto s = printer->GetPrinterFullStatus(&err);
        if (s.has_value() == err.isSet()) std::abort();  // exactly one of the two
        if (!s && err.code != 4) std::abort();
    }
    return 0;
}
