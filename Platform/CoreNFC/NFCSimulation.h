#pragma once
// The simulator's side of the NDEF reader stand-in: whether the phone has a
// reader, and what happens at the sheet of the session that is reading now
// (a tag held to the phone, the user's cancel, the time limit running out).
// Calls may come from any thread; the session's delegate hears of them on
// the session's queue.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreNFC/NFCNDEFReaderSession.h"

namespace CoreNFC {

class NFCSimulation {
public:
    // True at start.
    static void setReadingAvailable(bool available);

    // Presents a tag holding these messages to the reading session; false
    // when no session is reading.
    static bool presentTag(std::vector<NFCNDEFMessage> messages);
    // A tag whose NDEF data the phone cannot read is held to it: the session
    // goes on and its delegate hears nothing of it. False when no session is
    // reading.
    static bool presentUnreadableTag();
    // The user taps Cancel on the sheet; false when no session is reading.
    static bool cancel();
    // The session ends unexpectedly (the reader fails while reading); false
    // when no session is reading.
    static bool terminate();
    // The session's time limit runs out now; false when no session is reading.
    static bool timeOut();

    static bool sessionReading();
    // The sheet's message of the session reading now, or none.
    static std::optional<std::string> alertMessage();
    // Sessions begun since the last reset (also those that ended as busy).
    static std::size_t sessionsBegun();

    // Back to the start: reader available, no session reading (the one that
    // was is dropped without a callback), no sessions counted.
    static void reset();
};

}  // namespace CoreNFC
