#include "Simulator/Host/SimCard.h"

#include <cctype>

#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Sled/SledSimulator.h"

namespace host {
namespace {

const char* const kNoSled = "no simulated sled is attached (start orvitane-host with --sim)";

// Hexadecimal digits in pairs; blanks and colons between bytes are allowed.
bool uidAt(const CalcCall& call, std::size_t index, std::vector<std::uint8_t>& uid, std::string& problem) {
    std::string text;
    if (!textAt(call, index, text, problem)) return false;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':') digits.push_back(c);
    uid.clear();
    bool hex = !digits.empty() && digits.size() % 2 == 0;
    for (std::size_t i = 0; hex && i < digits.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1]))) {
            hex = false;
            break;
        }
        uid.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    if (!hex) problem = call.name + ": parameter " + std::to_string(index + 1) + " must be a UID in hexadecimal";
    return hex;
}

std::string upperHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * bytes.size());
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace

void addCardCalls(HostSession& session, std::shared_ptr<sim::SledSimulator> sled) {
    session.addHostCall("Sim_CardPresent", [sled](const CalcCall& call) {
        std::string problem, kind;
        std::vector<std::uint8_t> uid;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (checkCount(call, 2, 3, problem) && textAt(call, 0, kind, problem) && uidAt(call, 1, uid, problem) &&
            delayAt(call, 2, delay, problem)) {
            if (std::string refused = sled->cardPresent(kind, uid, delay); !refused.empty())
                problem = call.name + ": " + refused;
        }
        return done(problem);
    });
    session.addHostCall("Sim_CardRemove", [sled](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (checkCount(call, 0, 1, problem) && delayAt(call, 0, delay, problem)) sled->cardRemove(delay);
        return done(problem);
    });
    session.addHostCall("Sim_CardTear", [sled](const CalcCall& call) {
        std::string problem;
        double frames = 0;
        if (!sled) return done(kNoSled);
        if (checkCount(call, 1, 1, problem) && wholeNumberAt(call, 0, 0, 100000, frames, problem))
            sled->cardTear(static_cast<int>(frames));
        return done(problem);
    });
    session.addHostCall("Sim_CardMemory", [sled](const CalcCall& call) {
        std::string problem;
        std::vector<std::uint8_t> uid;
        if (!sled) return done(kNoSled);
        if (!checkCount(call, 1, 1, problem) || !uidAt(call, 0, uid, problem)) return done(problem);
        const auto memory = sled->cardMemory(uid);
        if (!memory) return done(call.name + ": no card with that UID has been in the field");
        return HostCallAnswer{upperHex(*memory), ""};
    });
}

}  // namespace host
