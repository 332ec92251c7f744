#pragma once
// The facade's delegate protocol. Every method is optional: the default
// implementation does nothing and answers false ("not answered"); a delegate
// overrides the methods it answers and returns true from them. Senders try a
// delegate's methods in the order their rules give and stop at the first that
// answers. Delegates are held weakly by the facade (TVWeakDelegate) and are
// called on the main thread, except for the connectionState() that a facade
// disconnect causes, which runs on the thread that called disconnect.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TVRFCardInfo;

class TavrixDelegate {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Text = std::optional<std::string>;

    virtual ~TavrixDelegate() = default;

    // Connection state: 0 disconnected, 1 connecting, 2 connected.
    virtual bool connectionState(int /*state*/) { return false; }
    virtual bool deviceButtonPressed(int /*button*/) { return false; }
    virtual bool deviceButtonReleased(int /*button*/) { return false; }

    // A barcode: its text (the bytes as UTF-8 when they are valid UTF-8, else
    // read as ISO 8859-1) or bytes, with the library's type number or the
    // ISO/IEC 15424 symbology identifier.
    virtual bool barcodeData(const Text& /*barcode*/, int /*type*/) { return false; }
    virtual bool barcodeDataIsotype(const Text& /*barcode*/, const Text& /*isotype*/) { return false; }
    virtual bool barcodeNSData(const Bytes& /*barcode*/, int /*type*/) { return false; }
    virtual bool barcodeNSDataIsotype(const Bytes& /*barcode*/, const Text& /*isotype*/) { return false; }

    // Stripe data: plain tracks (each may be absent), encrypted blocks with
    // the masked texts, raw stripe bytes, read failures, a JIS track.
    virtual bool magneticCardData(const Text& /*t1*/, const Text& /*t2*/, const Text& /*t3*/) { return false; }
    virtual bool magneticCardDataWithSource(const Text& /*t1*/, const Text& /*t2*/, const Text& /*t3*/,
                                            int /*source*/) {
        return false;
    }
    virtual bool magneticCardEncryptedData(int /*encryption*/, int /*tracks*/, const Bytes& /*data*/) { return false; }
    virtual bool magneticCardEncryptedDataMasked(int /*encryption*/, int /*tracks*/, const Bytes& /*data*/,
                                                 const Text& /*track1masked*/, const Text& /*track2masked*/,
                                                 const Text& /*track3*/) {
        return false;
    }
    virtual bool magneticCardEncryptedDataMaskedSource(int /*encryption*/, int /*tracks*/, const Bytes& /*data*/,
                                                       const Text& /*track1masked*/, const Text& /*track2masked*/,
                                                       const Text& /*track3*/, int /*source*/) {
        return false;
    }
    virtual bool magneticCardRawData(const Bytes& /*data*/) { return false; }
    virtual bool magneticCardEncryptedRawData(int /*encryption*/, const Bytes& /*data*/) { return false; }
    virtual bool magneticCardReadFailed(int /*source*/) { return false; }
    virtual bool magneticCardReadFailedReason(int /*source*/, int /*reason*/) { return false; }
    virtual bool magneticJISCardData(const std::string& /*data*/) { return false; }

    // RF cards.
    virtual bool rfCardDetected(int /*cardIndex*/, const TVRFCardInfo& /*info*/) { return false; }
    virtual bool rfCardRemoved(int /*cardIndex*/) { return false; }

    // A feature of the connected device and its value.
    virtual bool deviceFeatureSupported(int /*feature*/, int /*value*/) { return false; }
    // Debug texts of the device.
    virtual bool sdkDebug(const std::string& /*text*/, int /*source*/) { return false; }
};
