/*
 * Registers the host calls that move cards in and out of the simulated sled's field, change its
 * model and dump a card's memory. The handlers share one sled pointer, which may be null; each
 * tests it before looking at its arguments, so without a sled even a malformed call gets the
 * no-sled message. Arguments are then checked in order and the sled is touched only once they have
 * all passed.
 */
#include "Simulator/Host/SimCard.h"

#include <iostream>

#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Host/SimSled.h"
#include "Simulator/Nfc/NdefWire.h"
#include "Simulator/Sled/SledSimulator.h"

namespace host {
namespace {

// Hexadecimal digits in pairs; blanks and colons between bytes are allowed.
bool uidAt(const CalcCall& call, std::size_t index, std::vector<std::uint8_t>& uid, std::string& problem) {
    // `uid` is written only on success, so a failed call leaves the caller's vector as it was.
    std::string text;
    if (!textAt(call, index, text, problem)) return false;
    std::string digits;
    // Only colons are dropped here; blanks are left to bytesFromHex(). "04:A2 1B" is passed on as
    // "04A2 1B".
    for (char c : text)
        if (c != ':') digits.push_back(c);
    std::string why;
    std::optional<std::vector<std::uint8_t>> bytes = sim::bytesFromHex(digits, why);
    // Zero bytes are refused as well as bad digits, since a card needs a UID to be found again by
    // Sim_CardMemory.
    if (!bytes || bytes->empty()) {
        problem = call.name + ": parameter " + std::to_string(index + 1) + " must be a UID in hexadecimal";
        return false;
    }
    uid = std::move(*bytes);
    return true;
}

// Writes two digits per byte, high half first, so leading zeros stay: 0x3C gives "3C" and 0x05
// gives "05".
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
    // The requests of the secure module of an "HD" sled show on standard error.
    if (sled)
        sled->onSamRequest([](const sim::SamModule::Request& request) {
            std::cerr << "orvitane-host: sled secure module request: " << request.what << '\n';
        });
    session.addHostCall("Sim_CardPresent", [sled](const CalcCall& call) {
        std::string problem, kind;
        std::vector<std::uint8_t> uid;
        Dispatch::Duration delay{};
        if (!sled) return done(kNoSled);
        if (checkCount(call, 2, 3, problem) && textAt(call, 0, kind, problem) && uidAt(call, 1, uid, problem) &&
            delayAt(call, 2, delay, problem)) {
            // cardPresent() answers its refusal as text; an empty string means the card was
            // accepted.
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
        // The range check makes the cast to int below exact.
        if (checkCount(call, 1, 1, problem) && wholeNumberAt(call, 0, 0, 100000, frames, problem))
            sled->cardTear(static_cast<int>(frames));
        return done(problem);
    });
    session.addHostCall("Sim_SledModel", [sled](const CalcCall& call) {
        std::string problem, model;
        if (!sled) return done(kNoSled);
        if (checkCount(call, 1, 1, problem) && textAt(call, 0, model, problem)) {
            if (model.empty()) problem = call.name + ": parameter 1 must be a model string";
            else sled->setModel(model);
        }
        return done(problem);
    });
    session.addHostCall("Sim_CardMemory", [sled](const CalcCall& call) {
        std::string problem;
        std::vector<std::uint8_t> uid;
        if (!sled) return done(kNoSled);
        if (!checkCount(call, 1, 1, problem) || !uidAt(call, 0, uid, problem)) return done(problem);
        // The lookup answers nothing for a UID the sled does not know. Otherwise the hexadecimal
        // text is itself the result, so this path builds the answer directly instead of through
        // done(), which can only say "1".
        const auto memory = sled->cardMemory(uid);
        if (!memory) return done(call.name + ": no card with that UID has been in the field");
        return HostCallAnswer{upperHex(*memory), ""};
    });
}

}  // namespace host
