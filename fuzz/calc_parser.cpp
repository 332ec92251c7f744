// The host program's parser of calculation lines: any bytes must give a
// call, an empty line or an error with a column inside the line, and a
// parsed call must turn into host values (no file is read: File( ... )
// terms are left out here).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Simulator/Host/CalcParser.h"
#include "Simulator/Host/HostSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const host::ParsedLine parsed = host::parseCalcLine(line);
    switch (parsed.status) {
    case host::ParsedLine::Status::Empty: break;
    case host::ParsedLine::Status::Error:
        if (parsed.error.empty() || parsed.column == 0 || parsed.column > size + 1) std::abort();
        break;
    case host::ParsedLine::Status::Call: {
        if (parsed.call.name.empty()) std::abort();
        host::CalcCall call = parsed.call;
        for (auto& argument : call.arguments) {
            if (argument.terms.empty()) std::abort();
            std::erase_if(argument.terms, [](const host::CalcTerm& t) { return t.kind == host::CalcTerm::Kind::File; });
        }
        std::erase_if(call.arguments, [](const host::CalcArgument& a) { return a.terms.empty(); });
        fmx::DataVect parameters;
        std::string problem;
        if (!host::buildParameters(call, parameters, problem)) std::abort();
        if (parameters.Size() != call.arguments.size()) std::abort();
        // Texts survive the trip to UTF-16 and back.
        for (const auto& argument : call.arguments) {
            const std::string text = host::argumentAsText(argument);
            std::u16string units;
            if (!host::utf8ToUtf16(text, units) || host::utf16ToUtf8(units) != text) std::abort();
        }
        break;
    }
    }
    return 0;
}
