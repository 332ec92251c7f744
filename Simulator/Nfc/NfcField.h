#pragma once
// The simulated NFC field of the phone: tags held to it, the user at the
// reading sheet, and whether the phone can read NDEF tags at all. It acts
// on the Core NFC stand-in's session that is reading at the time, as a
// person with the phone would; with no session reading, holding a tag or
// tapping Cancel does nothing.
//
// A tag's NDEF message is split into records by the field's own reading
// (NdefWire.h). A message it cannot split reaches the session as a tag the
// platform could not read: no detection, and the session goes on.
//
// Calls may come from any thread; delays are on the Dispatch clock, and the
// outcome is reported (when asked) on the main queue once the field acted.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"

namespace sim {

class NfcField {
public:
    enum class Outcome {
        Read,        // the session got the tag's records
        Unreadable,  // the platform could not read the tag; `why` says why
        NoSession,   // nothing was reading
    };
    using Report = std::function<void(Outcome outcome, const std::string& why)>;

    // A tag holding this NDEF message is held to the phone `delay` from now.
    static void holdTag(std::vector<std::uint8_t> message, Dispatch::Duration delay = Dispatch::Duration::zero(),
                        Report report = {});
    // The user taps Cancel on the sheet `delay` from now; the report tells
    // whether a session was reading and so was cancelled.
    static void cancel(Dispatch::Duration delay = Dispatch::Duration::zero(),
                       std::function<void(bool cancelled)> report = {});
    // Whether the phone can read NDEF tags, from now on.
    static void setReadingAvailable(bool available);
};

}  // namespace sim
