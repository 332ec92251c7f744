/*
 * Plays tags and the Cancel button to the reading session by queueing each action on the main
 * queue and reporting what came of it.
 */
#include "Simulator/Nfc/NfcField.h"

#include "Platform/CoreNFC/NFCSimulation.h"
#include "Simulator/Nfc/NdefWire.h"

namespace sim {

using CoreNFC::NFCSimulation;

void NfcField::holdTag(std::vector<std::uint8_t> message, Dispatch::Duration delay, Report report) {
    // The message and callback are moved into the closure, because it runs after this call has
    // returned.
    Dispatch::Queue::main().after(delay, [message = std::move(message), report = std::move(report)] {
        std::string why;
        std::optional<CoreNFC::NFCNDEFMessage> records = splitNdefMessage(message, why);
        Outcome outcome = Outcome::NoSession;
        if (records) {
            // When no session takes the tag, the outcome stays NoSession, for readable and
            // unreadable tags alike; why is still filled if the split failed.
            if (NFCSimulation::presentTag({std::move(*records)})) outcome = Outcome::Read;
        } else if (NFCSimulation::presentUnreadableTag()) {
            outcome = Outcome::Unreadable;
        }
        if (report) report(outcome, why);
    });
}

void NfcField::cancel(Dispatch::Duration delay, std::function<void(bool cancelled)> report) {
    Dispatch::Queue::main().after(delay, [report = std::move(report)] {
        const bool cancelled = NFCSimulation::cancel();
        if (report) report(cancelled);
    });
}

void NfcField::setReadingAvailable(bool available) { NFCSimulation::setReadingAvailable(available); }

}  // namespace sim
