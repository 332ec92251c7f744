#include "Sources/Printer/Code128Data.h"

#include <algorithm>

#include "Sources/Common/PluginErrors.h"

namespace code128 {
namespace {

constexpr std::uint8_t kEscape = 0x7B;  // "{"
constexpr std::size_t kShortestSetCRun = 6;

Result refusal(const char* message) { return {PluginErrorsTable::Code(PluginErrors::kUnknownError), message}; }

void select(std::vector<std::uint8_t>& out, std::optional<std::string>& currentSet, char set) {
    currentSet = std::string(1, set);
    out.push_back(kEscape);
    out.push_back(static_cast<std::uint8_t>(set));
}

void flushRun(std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& run, std::optional<std::string>& currentSet) {
    if (run.size() >= kShortestSetCRun) {
        select(out, currentSet, 'C');
        run = storeCodeC(run, currentSet);
    }
    if (!currentSet) select(out, currentSet, 'B');
    out.insert(out.end(), run.begin(), run.end());
    run.clear();
}

}  // namespace

std::vector<std::uint8_t> storeCodeC(std::span<const std::uint8_t> run, std::optional<std::string>& currentSet) {
    std::vector<std::uint8_t> out;
    std::optional<int> pending;
    for (std::uint8_t d : run) {
        const int v = d - '0';
        if (!pending) {
            pending = 10 * v;
        } else {
            out.push_back(static_cast<std::uint8_t>(*pending + v));
            pending.reset();
        }
    }
    if (pending) {
        select(out, currentSet, 'B');
        out.push_back(static_cast<std::uint8_t>('0' + *pending / 10));
    }
    return out;
}

Code128Data buildCode128Data(std::string_view text, std::optional<std::string>& currentSet) {
    // Only what code set B carries as it stands: no character outside
    // ASCII, no control character (set B has none, so it would be left out
    // of the bars while the text line kept it), and no "{", which the
    // library reads as the start of a selection.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 0x80 || b < 0x20 || b == kEscape;
        }))
        return {refusal("Text not compatible or not available"), {}};

    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> run;
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= '0' && b <= '9') {
            run.push_back(b);
            continue;
        }
        if (!run.empty()) flushRun(out, run, currentSet);
        if (currentSet != "B") select(out, currentSet, 'B');
        out.push_back(b);
    }
    if (!run.empty()) flushRun(out, run, currentSet);
    currentSet.reset();

    if (out.size() > kMaxDataBytes) return {refusal("Barcode text is too long"), {}};
    return {{0, "0"}, std::move(out)};
}

}  // namespace code128
