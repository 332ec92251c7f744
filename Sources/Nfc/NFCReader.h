#pragma once
// The device "iPhone": the phone's own NFC reader. Connecting only confirms
// that the phone can read NDEF tags; a read opens the platform's NDEF reader
// session, collects one item of NDEF record dictionaries per detection and,
// when the platform ends the session, answers the JSON of the items. The
// mode Last answers the previous read's JSON without a session.
//
// A read blocks the host's calling thread until the session ends (the
// platform ends it after the first tag in mode Single, on the user's cancel
// or at its time limit) and answers 0 with what it collected. A session the
// platform refuses to begin answers -80 with the platform's reason. A read
// on the main thread, where the session's callbacks arrive, is refused at
// once, and so is a read while another one waits for its session.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreNFC/NFCNDEFReaderSession.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"

class NFCReader : public Device,
                  public CoreNFC::NFCNDEFReaderSessionDelegate,
                  public std::enable_shared_from_this<NFCReader> {
public:
    static std::shared_ptr<NFCReader> init(const std::string& name, DeviceType device_type);
    // The kind the device manager knows the phone's reader by.
    static DeviceKind deviceKind();

    // (0, "iPhone") when the phone can read and no reader is registered,
    // (0, "") when one is, (-51, "") when the phone cannot read.
    static Result getAvailableDevices();

    Result connect() override;
    Result disconnect() override;
    Result getFirmwareVersion() override;
    Result getSoftwareVersion() override;
    Result read(ReadMode read_mode, ReadType read_type) override;

    // The session's callbacks, on the main queue.
    void readerSession(CoreNFC::NFCNDEFReaderSession& session, const CoreNFC::NFCReaderError& error) override;
    void readerSession(CoreNFC::NFCNDEFReaderSession& session,
                       const std::vector<CoreNFC::NFCNDEFMessage>& messages) override;

    NFCReader(std::string name, DeviceType device_type);

private:
    std::string alertText() const;

    std::shared_ptr<CoreNFC::NFCNDEFReaderSession> _nfc_session;
    std::shared_ptr<Dispatch::Semaphore> _read_semaphore;
    std::string _last_payload;
    CollectedItems _current_payload;
    ReadMode _read_mode = ReadMode::None;
    // A read is under way; taken and released by the read alone.
    std::atomic<bool> _reading{false};
    // The platform's reason when it would not begin the running read's
    // session (set on the main queue before the read's semaphore is signalled).
    std::optional<std::string> _session_refusal;
};
