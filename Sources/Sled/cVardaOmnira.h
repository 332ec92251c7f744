#pragma once
// The device "VardaOmnira": a Varda or Omnira sled driven through the sled
// library's Tavrix facade. It connects and disconnects the sled, reports its
// versions, reads barcodes, stripes and RF cards and writes RF cards through
// the read dialog, loads the stripe keys into the sled's encrypted head and
// keeps the sled's script events in its event delegate (cVardaOmniraDelegate).
//
// A read records its request in class-level state before the read dialog
// opens and clears it after the dialog has closed; the delegate reads that
// state on the main thread to decide what each event is for. There is at
// most one sled device at a time (the manager maps only the name
// "VardaOmnira" to it), so the class-level state and the single sled
// coincide. Operations run on the host's calling thread, never the main
// thread: connect waits up to 5 s for the library's connection callback and
// a read waits for the dialog.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"

class Tavrix;
class cVardaOmniraDelegate;

class cVardaOmnira : public Device, public std::enable_shared_from_this<cVardaOmnira> {
public:
    // A new sled device, not connected, with the shared facade and a new
    // delegate registered with it (without either when there is no facade).
    static std::shared_ptr<cVardaOmnira> init(const std::string& name, DeviceType device_type);
    // The kind the device manager knows the sled by.
    static DeviceKind deviceKind();

    // (0, "VardaOmnira") when a sled is attached and no sled device is
    // registered, else (0, "").
    static Result getAvailableDevices();

    Result connect() override;
    Result disconnect() override;
    Result getFirmwareVersion() override;
    Result getSoftwareVersion() override;
    Result write(WriteType write_type, const ConvertedValue& value, LockOptions lock) override;
    Result read(ReadMode read_mode, ReadType read_type) override;
    Result resetScriptEvents() override;
    Result setOnBarcodeRead(const std::string& script_name, const std::string& file_name) override;
    Result setOnStripeRead(const std::string& script_name, const std::string& file_name) override;
    Result setOnCardRead(const std::string& script_name, const std::string& file_name) override;
    // Stripe keys: 32 random decimal digits; the loading key (the first one
    // plain, a later one encrypted under the old one); a new session key,
    // encrypted under the loading key, which stripe reads decrypt with.
    Result getRandomKey() override;
    Result getNfcCardUid() override;
    Result setLoadingKey(const std::string& new_key, const std::string& old_key) override;
    Result setSessionKey(const std::string& loading_key) override;
    // Makes the sled's physical encrypted head the one the head commands address.
    static bool setRealHead(Tavrix& device);

    std::shared_ptr<Tavrix> device() const;
    std::shared_ptr<cVardaOmniraDelegate> delegate() const;
    int count() const { return _count; }

    // Called by the delegate when the library reports the sled gone.
    void markDisconnected() { _connected = false; }

    // The class-level request state, shared with the delegate.
    static ReadMode readMode();
    static ReadType readType();
    static WriteType writeType();
    static std::optional<ConvertedValue> writeValue();
    static LockOptions writeLock();
    static std::string lastPayload();
    // Stores the last payload; the one it replaces is wiped first. Answers
    // the new payload's serial number, which no later payload shares.
    static std::uint64_t setLastPayload(const std::string& payload);
    static std::uint64_t lastPayloadSerial();
    // Wipes and empties the last payload when it is still the one stored
    // with that serial number; a later payload stays.
    static void clearLastPayload(std::uint64_t serial);
    // Signals the semaphore the current connect waits on, if any.
    static void signalConnection();

    // Back to the state of a fresh process (for tests).
    static void resetClassStateForTesting();

    cVardaOmnira(std::string name, DeviceType device_type);
    ~cVardaOmnira() override;

private:
    void setUp();
    static void recordRead(ReadMode read_mode, ReadType read_type);
    static void recordWrite(WriteType write_type, const ConvertedValue& value, LockOptions lock);
    // Back to no pending read (for a write also no lock option).
    static void withdrawRequest();
    static void withdrawWrite();
    // Arms the barcode engine for a read: beep off, extended type numbers,
    // multi-scan, scanning. The first refused command's error, or none.
    std::optional<Result> startBarcodeEngine();

    // Set by init, dropped by disconnect; only the calling thread touches them.
    std::shared_ptr<Tavrix> _device;
    std::shared_ptr<cVardaOmniraDelegate> _delegate;
    int _count = 0;
};
