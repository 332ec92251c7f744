#pragma once
// What the sled component sends to its delegates: the facade's protocol plus
// the component's own event messages, which the facade (entry 0 of the
// component's delegate list) answers.
#include "Tavrix/Library/misc/TavrixDelegate.h"

class VardaDelegate : public TavrixDelegate {
public:
    virtual bool tavrix_debug(const std::string& /*text*/, int /*source*/) { return false; }
    virtual bool tavrix_emv2Event(const Bytes& /*data*/) { return false; }
    // The engine's type byte followed by the barcode bytes.
    virtual bool tavrix_barcodeData(const Bytes& /*barcode*/) { return false; }
    virtual bool vardaButtonPressed(int /*button*/) { return false; }
    virtual bool vardaButtonReleased(int /*button*/) { return false; }
    virtual bool tavrix_magneticCardEncryptedData(int /*encryption*/, int /*tracks*/, const Bytes& /*data*/,
                                                  const Text& /*track1masked*/, const Text& /*track2masked*/,
                                                  const Text& /*track3*/, int /*source*/) {
        return false;
    }
};
