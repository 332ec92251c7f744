#pragma once
// The sled device's listener on the sled library: registered with the Tavrix
// facade, it hears the connection state, the barcodes, the encrypted swipes
// and the cards, decides whether each concerns anybody (a pending read of its
// kind, or its script), turns it into a payload item, stores that as the
// device's last payload, hands it to the read dialog while a read of its kind
// is pending and schedules the event's script with the payload as its
// parameter. A swipe is decrypted with the session key it holds; ten seconds
// after a swipe the last payload is cleared. A card is read by its format, or
// goes to the card write pipeline while a write is pending
// (cVardaOmniraDelegate_Cards.cpp, cVardaOmniraDelegate_Write.cpp). It also
// keeps the script names of the three sled events and drives the RF field for
// card reads and the card script.
//
// Library callbacks and the stripe timer run on the main thread; the setters,
// the session key and the RF field operations are also used on the host's
// calling thread, so the script names and the key are kept under a lock and
// the field flag is atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Common/Result.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Common/Value.h"
#include "Sources/Devices/DeviceOptions.h"
#include "Sources/Nfc/CustomNdef.h"
#include "Sources/Sled/RfidCardIndexStruct.h"
#include "Tavrix/Library/misc/TavrixDelegate.h"

class Tavrix;
class cVardaOmnira;

class cVardaOmniraDelegate : public TavrixDelegate, public std::enable_shared_from_this<cVardaOmniraDelegate> {
public:
    using RfidCardIndexStruct = ::RfidCardIndexStruct;
    using supportedCards = SupportedCards;

    // The device is held weakly, so that a device the manager drops (a
    // failed connect) takes its delegate, and the delegate's registration
    // with the facade, with it.
    static std::shared_ptr<cVardaOmniraDelegate> init(const std::shared_ptr<Tavrix>& device,
                                                      const std::shared_ptr<cVardaOmnira>& parrent);
    cVardaOmniraDelegate(const std::shared_ptr<Tavrix>& device, const std::shared_ptr<cVardaOmnira>& parrent);

    static constexpr int _aes_key_length = 32;
    static constexpr std::int32_t _aes_encryption_alg = 2;
    static constexpr std::int32_t _aes_key_version = 1;

    // Script events: an event runs its script only when both names are set.
    void setOnBarcodeEvent(const std::optional<std::string>& script_name, const std::optional<std::string>& file_name);
    void setOnStripeEvent(const std::optional<std::string>& script_name, const std::optional<std::string>& file_name);
    // Also switches the RF field on or off as the card script now needs;
    // false when it had to switch the field on and could not.
    bool setOnCardEvent(const std::optional<std::string>& script_name, const std::optional<std::string>& file_name);

    bool barcodeScriptSet() const;
    bool stripeScriptSet() const;
    bool cardScriptSet() const;

    // TavrixDelegate
    bool connectionState(int state) override;
    bool barcodeData(const Text& barcode, int type) override;
    bool rfCardDetected(int cardIndex, const TVRFCardInfo& info) override;
    bool rfCardRemoved(int cardIndex) override;
    bool magneticCardEncryptedData(int encryption, int tracks, const Bytes& data) override;

    // Stores the item's JSON (a payload of this one item) as the device's
    // last payload; any new payload cancels the clearing of an earlier stripe.
    void setLastPayload(const PayloadItem& dictionary);

    bool shouldProcessBarcode() const;
    void sendBarcodeToReadDialogIfNessessary(const PayloadItem& barcode) const;
    void scheduleOnBarcodeScriptEventIfNessessary(const std::string& param) const;
    // The library's barcode type number as a name; "Unknown Barcode" outside 1 to 33.
    static std::string getBarcodeType(int type);

    // RF field for card reads and the card script: on when needed and off
    // when nothing needs it. False when the library refused.
    bool startRFIDAnthena();
    bool stopRFIDAnthena();
    bool rfidAnthenaEnabled() const { return _rfid_anthena_enabled.load(); }

    // Stripes. The item's "data" is the text of processMagneticCard: for a
    // payment card its eight fields, for another card track 1 and track 2,
    // each joined by a carriage return.
    bool shouldProcessMagneticCard() const;
    void sendMagneticCardToReadDialogIfNessessary(const PayloadItem& card_info) const;
    void scheduleOnStripeScriptEventIfNessessary(const std::string& param) const;
    std::string processMagneticCard(int encryption, int tracks, const std::optional<Bytes>& data) const;
    // Main thread: clears the last payload (the one with that serial number,
    // by default the current one) 10 s from now, unless a new payload of any
    // kind comes first. The clearing is the payload's: it comes also when
    // this delegate has gone meanwhile (the sled was disconnected).
    void startStripeTimer();
    void startStripeTimer(std::uint64_t payload);
    void cleanStripe(std::uint64_t payload);

    // The session key of the encrypted stripe head (none until one is set);
    // a key replaced or dropped is wiped.
    std::optional<std::vector<std::uint8_t>> aesSessionKey() const;
    void setAesSessionKey(std::optional<std::vector<std::uint8_t>> key);
    // A session key of the stripe key length is held.
    bool sessionKeyIsSet() const;

    ~cVardaOmniraDelegate() override;

    // Cards. The card last presented for a write, until it leaves.
    std::optional<RfidCardIndexStruct> rfidCardIndex() const;
    bool shouldWriteToTheCard() const;
    // The write pipeline for the card; its result goes to the read dialog.
    void writeCard(const RfidCardIndexStruct& cardIndex);
    bool shouldProcessDetectedCard() const;
    // The card read by its format, or none.
    std::optional<PayloadItem> processDetectedCard(int cardIndex, const TVRFCardInfo& info) const;
    void sendCardInfoToReadDialogIfNessessary(const PayloadItem& card) const;
    void scheduleOnCardScriptEventIfNessessary(const std::string& param) const;
    // The raw-data item of card bytes; none for no bytes.
    static std::optional<PayloadItem> getRawDataStrings(std::span<const std::uint8_t> data);
    // A URI record's payload: the abbreviation code and the rest; none for a
    // URI that is not ASCII.
    static std::optional<std::vector<std::uint8_t>> replaceUrlHeadWithEnumChar(const std::string& text);

private:
    struct ScriptEvent {
        std::optional<std::string> script_name;
        std::optional<std::string> file_name;
        bool isSet() const { return script_name && file_name; }
    };
    ScriptEvent scriptEvent(const ScriptEvent cVardaOmniraDelegate::*event) const;
    bool fieldNeeded() const;

    // The write pipeline's steps.
    Result processCorrectCardType(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndexStruct,
                                  std::span<const std::uint8_t> data, bool isNdef, LockOptions lock) const;
    Result processWriteNdefText(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& rfidCardIndex,
                                const std::string& value, LockOptions lock) const;
    Result processWriteNdefUri(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& rfidCardIndex,
                               const std::string& value, LockOptions lock) const;
    Result processWriteNdefMimeString(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& rfidCardIndex,
                                      const std::string& value, LockOptions lock) const;
    Result writeRecord(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& rfidCardIndex,
                       const ContainerDict& record, CustomNdef::NFCTypeNameFormat tnf, LockOptions lock) const;
    Result pendingWriteResult(const std::shared_ptr<Tavrix>& device, const RfidCardIndexStruct& cardIndex) const;

    mutable std::mutex mutex_;  // the script events and the session key
    std::optional<std::vector<std::uint8_t>> _aes_session_key;
    Dispatch::Timer _stripe_timer;  // main thread only
    std::weak_ptr<cVardaOmnira> _parrent;
    std::weak_ptr<Tavrix> _device;
    std::atomic<bool> _rfid_anthena_enabled{false};
    ScriptEvent _on_barcode;
    ScriptEvent _on_stripe;
    ScriptEvent _on_card;
    mutable std::mutex cardMutex_;  // the card handle
    std::optional<RfidCardIndexStruct> _rfid_card_index;
};
