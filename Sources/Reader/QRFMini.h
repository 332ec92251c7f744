#pragma once
// The device for one Quorvel qRF mini UHF reader, named by the reader's
// serial number. It connects through the reader library (QuorvelRfidClass),
// polls the reader for an inventory every 0.1 s, reopens the session when a
// request stays unanswered for 16 ticks, reconnects every 0.5 s after the
// accessory dropped, and turns each inventory into attached and recent tags,
// reads and the tag-attached and tag-detached script events.
//
// Threads: connect() schedules the reader's streams and the poll timer on
// the run loop of the thread that calls it; the poll, the stream events and
// the inventory and firmware handling run there. After an accessory drop the
// reconnect timer runs on the thread that reports the drop (the main queue)
// and a reconnect it makes moves the streams and the poll there. Reads,
// settings and version queries come from the manager's calling thread.
// getFirmwareVersion() waits by running the calling thread's run loop, so
// that the answer can arrive when that thread is the one that connected.
// The device's state is guarded by one lock, never held while the reader
// library or the script scheduler is called; connecting, disconnecting and
// the watchdog's reopening are serialised by a second lock.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Dispatch/NotificationCenter.h"
#include "Platform/ExternalAccessory/ExternalAccessory.h"
#include "Quorvel/TagRecord.h"
#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Reader/QRFTag.h"
#include "Sources/Reader/TagCounter.h"

class QuorvelRfidClass;

class QRFMini : public Device, public EA::EAAccessoryDelegate, public std::enable_shared_from_this<QRFMini> {
public:
    static constexpr const char* kProtocol = "com.quorvel.rfid.protocol";
    static constexpr const char* kLogicalSource = "Source_0";
    static constexpr const char* kSoftwareVersion = "0.5";
    static constexpr const char* kTagType = "qRFminiTag";
    static constexpr Dispatch::Duration kPollPeriod = std::chrono::milliseconds(100);
    static constexpr Dispatch::Duration kReconnectPeriod = std::chrono::milliseconds(500);
    static constexpr Dispatch::Duration kFirmwareWait = std::chrono::seconds(5);
    // Ticks counted while a request is outstanding before the session is reopened.
    static constexpr int kWatchdogTicks = 16;
    // Times the firmware request is sent again before the poll goes on without it.
    static constexpr int kFirmwareRetries = 2;
    static constexpr std::size_t kMaxTags = 10000;

    // A new reader device, not connected, with its default settings.
    static std::shared_ptr<QRFMini> init(const std::string& name, DeviceType device_type);
    // The kind the device manager knows the reader by.
    static DeviceKind deviceKind();
    // (0, the serial numbers of the connected readers that no registered
    // device answers for, joined by "\r"), (0, "") when there are none.
    static Result getAvailableDevices();

    QRFMini(std::string name, DeviceType device_type);
    ~QRFMini() override;

    Result connect() override;
    Result disconnect() override;
    Result getFirmwareVersion() override;
    Result getSoftwareVersion() override;
    Result resetQRFMini() override;
    Result setReportDuplicates(bool report_duplicates) override;
    Result getReportDuplicates() override;
    Result getRecentTags(const Number& seconds) override;
    Result read(ReadMode read_mode, ReadType read_type) override;
    Result resetScriptEvents() override;
    Result setOnTagAttached(const std::string& script_name, const std::string& file_name) override;
    Result setOnTagDeattached(const std::string& script_name, const std::string& file_name) override;

    // The accessory's delegate: a drop of this device's reader disconnects
    // the device and starts the reconnect timer.
    void accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>& accessory) override;
    // Target of the reconnect timer.
    void reconnecting();
    // Target of the poll timer: one tick of the inventory poll and its watchdog.
    void readRequest();

    // One inventory answer of this device's reader (status 0: success):
    // updates the attached and recent tags and raises the script events.
    void inventoryReceived(int status, const std::vector<TagRecord>& records);
    // One firmware-release answer of this device's reader: its status (0:
    // the release text) and its text (the release, or the parser's error).
    void firmwareReceived(int status, const std::string& release);

    // Inspection (tests, diagnostics).
    std::shared_ptr<QuorvelRfidClass> reader() const;
    bool isReading() const;
    int readCalls() const;
    bool pollTimerRunning() const;
    bool reconnectTimerRunning() const;
    std::optional<std::string> firmwareVersion() const;
    std::vector<QRFTag> attachedTags() const;
    std::vector<QRFTag> recentTags() const;
    std::string lastRead() const;

    // Seconds since 1970, moving with the Dispatch clock (so recent-tag ages
    // follow the virtual clock in tests).
    static double nowSince1970();

private:
    struct ScriptCall {
        std::string script_name;
        std::string file_name;
        std::string param;
    };

    void registerObservers();
    void removeObservers();
    // Observers of the reader notifications; they act only on this device's reader.
    void readResponse(const Dispatch::Notification& notification);
    void firmwareVersionResponse(const Dispatch::Notification& notification);
    std::shared_ptr<QuorvelRfidClass> senderIfOwn(const Dispatch::Notification& notification) const;

    // The reader's records as new tags in `tags`, all with the timestamp `now`.
    static void getAttachedTags(const std::vector<TagRecord>& records, double now, std::vector<QRFTag>& tags);
    // State lock held. Compares the new attached tags with `last_tags`,
    // records the arrivals and collects the script calls to make.
    void callSetScriptEventIfNeccessary(const std::vector<QRFTag>& last_tags, std::vector<ScriptCall>& calls);
    // State lock held.
    void truncateRecentTagsIfNeccessary();
    // The read and event payloads.
    static std::string readPayload(const std::vector<const QRFTag*>& tags);
    std::string eventPayload(const QRFTag& tag) const;
    static void schedule(const std::vector<ScriptCall>& calls);

    mutable std::mutex _connection_lock;  // connect, disconnect, the watchdog's reopening
    mutable std::mutex _state_lock;       // every field below

    std::shared_ptr<QuorvelRfidClass> _reader;
    Dispatch::Timer _timer;
    Dispatch::Timer _reconnect_timer;
    std::optional<Dispatch::NotificationCenter::Token> _inventory_observer;
    std::optional<Dispatch::NotificationCenter::Token> _firmware_observer;
    bool _is_reading = false;
    int _read_calls = 0;
    // The firmware request of the current connection is still unanswered:
    // the poll waits for it instead of sending an inventory request (which
    // would discard its answer) and the watchdog asks for it again, at most
    // kFirmwareRetries times; then the poll goes on without it.
    bool _firmware_pending = false;
    int _firmware_retries = 0;
    std::optional<std::string> _firmware_version;
    int _firmware_status = 0;  // of the answer in _firmware_version
    std::vector<QRFTag> _attached_tags;
    std::vector<QRFTag> _previous_tags;  // the list before the last answer (its storage reused)
    TagCounter _tag_counter;
    std::deque<QRFTag> _recent_tags;
    std::string _last_read;
    const std::size_t _max_tags = kMaxTags;
    bool _report_duplicates = true;
    std::optional<std::string> _on_tag_attached_script_name;
    std::optional<std::string> _on_tag_attached_file_name;
    std::optional<std::string> _on_tag_deattached_script_name;
    std::optional<std::string> _on_tag_deattached_file_name;
};
