/*
 * Registers the host calls that hold a tag to the simulated NFC field, cancel its reading sheet or
 * switch reading on and off. The field is reached through static functions, so the handlers carry
 * only a flag saying whether it is attached, copied at registration. Wrong arguments show in the
 * call's answer, while what becomes of a tag or a cancel is reported through a callback to
 * standard error.
 */
#include "Simulator/Host/SimNfc.h"

#include <iostream>

#include "Simulator/Host/SimCallArguments.h"
#include "Simulator/Nfc/NdefWire.h"
#include "Simulator/Nfc/NfcField.h"

namespace host {
namespace {

const char* const kNoField = "no simulated NFC field (start orvitane-host with --sim)";

}  // namespace

void addNfcCalls(HostSession& session, bool fieldAttached) {
    session.addHostCall("Sim_NfcTag", [fieldAttached](const CalcCall& call) {
        std::string problem, hex;
        Dispatch::Duration delay{};
        if (!fieldAttached) return done(kNoField);
        if (!checkCount(call, 1, 2, problem) || !textAt(call, 0, hex, problem) || !delayAt(call, 1, delay, problem))
            return done(problem);
        std::string why;
        std::optional<std::vector<std::uint8_t>> bytes = sim::bytesFromHex(hex, why);
        // The converter's own reason is appended, so the caller learns what is wrong with the
        // digits.
        if (!bytes) return done(call.name + ": parameter 1 is not hexadecimal: " + why);
        // The bytes are moved into the field, which leaves nothing here to reuse. The callback
        // captures nothing, so it may run after this handler has returned; its outcome cannot
        // change the "1" answered below. Outcomes other than the two tested print nothing.
        sim::NfcField::holdTag(std::move(*bytes), delay, [](sim::NfcField::Outcome outcome, const std::string& why) {
            if (outcome == sim::NfcField::Outcome::Unreadable)
                std::cerr << "orvitane-host: Sim_NfcTag: the phone could not read the tag: " << why << '\n';
            else if (outcome == sim::NfcField::Outcome::NoSession)
                std::cerr << "orvitane-host: Sim_NfcTag: no NFC reading session to hold the tag to\n";
        });
        return done("");
    });
    session.addHostCall("Sim_NfcCancel", [fieldAttached](const CalcCall& call) {
        std::string problem;
        Dispatch::Duration delay{};
        if (!fieldAttached) return done(kNoField);
        if (checkCount(call, 0, 1, problem) && delayAt(call, 0, delay, problem)) {
            // As with a held tag, a cancel that finds no sheet is only reported on standard error
            // and the call still answers "1".
            sim::NfcField::cancel(delay, [](bool cancelled) {
                if (!cancelled) std::cerr << "orvitane-host: Sim_NfcCancel: no NFC reading sheet to cancel\n";
            });
        }
        return done(problem);
    });
    session.addHostCall("Sim_NfcAvailable", [fieldAttached](const CalcCall& call) {
        std::string problem;
        bool on = false;
        if (!fieldAttached) return done(kNoField);
        if (checkCount(call, 1, 1, problem) && flagAt(call, 0, on, problem)) sim::NfcField::setReadingAvailable(on);
        return done(problem);
    });
}

}  // namespace host
