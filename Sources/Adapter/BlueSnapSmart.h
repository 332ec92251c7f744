#pragma once
// The device "BlueSnapAdapter": one BlueSnap Smart Bluetooth LE serial
// adapter, typically in front of a scale, addressed by its advertised name
// (the device name; nothing else identifies the peripheral).
//
// Connection (BlueSnapSmart.cpp): connect() makes a central manager, which
// scans for the adapter's service; the peripheral whose advertised name is
// exactly the device name is connected, its services and characteristics
// are discovered and notifications are switched on for every
// characteristic. connect() answers once the write and the mode
// characteristics are known, or times out after 5 s. A dropped link is
// followed at once by a new central manager, which reconnects the adapter
// whenever it advertises again.
//
// Data (BlueSnapSmart_Data.cpp): notifications are cut into CR LF lines,
// each one a "weight" or a "rawData" reading, which becomes the last
// response, starts the event script of its kind and answers a waiting read.
//
// Configuration (BlueSnapSmart_Configuration.cpp): setBaudRate switches the
// adapter to command mode and sends it three commands, one after each of
// its answers; reads and raw commands answer -13 meanwhile.
//
// Threads: the operations run on the host's calling thread (never the main
// thread: connect and reads wait for main-queue callbacks); every callback
// runs on the main queue. The fields shared by both are guarded by _lock,
// which is never held across a wait or a call into the Bluetooth stack's
// delegate path.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CoreBluetooth.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Sources/Adapter/BlueSnapSmartLines.h"
#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"

// Told when a connect succeeds; held weakly.
class BlueSnapSmartDelegate {
public:
    virtual ~BlueSnapSmartDelegate() = default;
    virtual void blueSnapSmartDidConnect() = 0;
};

class BlueSnapSmart : public Device,
                      public CB::CBCentralManagerDelegate,
                      public CB::CBPeripheralDelegate,
                      public std::enable_shared_from_this<BlueSnapSmart> {
public:
    static std::shared_ptr<BlueSnapSmart> init(const std::string& name, DeviceType device_type);
    // The kind the device manager knows adapters by (a new finder per listing).
    static DeviceKind deviceKind();

    BlueSnapSmart(std::string name, DeviceType device_type);
    ~BlueSnapSmart() override;

    Result connect() override;
    Result disconnect() override;
    Result read(ReadMode read_mode, ReadType read_type) override;
    Result getScaleReadCommand() override;
    Result getScaleWeightPattern() override;
    Result setScaleReadCommand(const std::string& read_command) override;
    Result setScaleWeightPattern(const std::string& regex) override;
    Result setBaudRate(const std::string& baud_rate) override;
    Result sendRawCommand(const std::string& command) override;
    Result resetScriptEvents() override;
    Result onWeightReceived(const std::string& script_name, const std::string& file_name) override;
    Result onDataReceived(const std::string& script_name, const std::string& file_name) override;

    std::shared_ptr<BlueSnapSmartDelegate> delegate() const;
    void setDelegate(std::weak_ptr<BlueSnapSmartDelegate> delegate);

    // Starts the script registered for the reading's kind, if both its
    // script and file names are set.
    virtual void scheduleScriptEventIfConfigured(const std::string& type, const std::string& data);

    // Whether configuration commands are still to be sent.
    bool configurationPending() const;

    // Central manager and peripheral callbacks (main queue).
    void centralManagerDidUpdateState(CB::CBCentralManager& central) override;
    void centralManagerDidDiscover(CB::CBCentralManager& central, const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                   const CB::CBAdvertisementData& advertisementData, int rssi) override;
    void centralManagerDidConnect(CB::CBCentralManager& central,
                                  const std::shared_ptr<CB::CBPeripheral>& peripheral) override;
    void centralManagerDidDisconnectPeripheral(CB::CBCentralManager& central,
                                               const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                               const std::optional<CB::CBError>& error) override;
    void peripheralDidDiscoverServices(const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                       const std::optional<CB::CBError>& error) override;
    void peripheralDidDiscoverCharacteristics(const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                              const std::shared_ptr<CB::CBService>& service,
                                              const std::optional<CB::CBError>& error) override;
    void peripheralDidUpdateValue(const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                  const std::shared_ptr<CB::CBCharacteristic>& characteristic,
                                  const std::optional<CB::CBError>& error) override;
    void peripheralDidWriteValue(const std::shared_ptr<CB::CBPeripheral>& peripheral,
                                 const std::shared_ptr<CB::CBCharacteristic>& characteristic,
                                 const std::optional<CB::CBError>& error) override;

    // How long the adapter may stay silent in command mode before the
    // configuration is given up.
    static constexpr auto kConfigurationTimeout = std::chrono::seconds(10);

private:
    // A Single read waiting for the next line, and the payload it gets.
    struct PendingRead {
        Dispatch::Semaphore semaphore{0};
        std::string payload;
    };

    // Connection.
    void startManager();  // main queue, with _lock not held
    static void retire(std::shared_ptr<CB::CBCentralManager> manager);
    bool isCurrent(const CB::CBCentralManager& central);
    // Writes bytes to the write characteristic without response;
    // kSendRawDataFailed when there is no link to write to.
    Result sendDataToDevice(const std::vector<std::uint8_t>& data);

    // Data.
    void handleLine(const std::string& line);

    // Configuration (all with _lock held unless said otherwise).
    // A notification while commands are pending: the adapter's answer.
    void configurationAnswered();
    void scheduleNextCommand();
    void sendNextCommand();  // main queue, _lock not held
    void armConfigurationWatchdog();
    void endConfiguration(const char* why);

    const std::string _device_uuid = "175f8f23-a570-49bd-9627-815a6a27de2a";
    const std::string _rx_uuid = "1CCE1EA8-BD34-4813-A00A-C76E028FADCB";
    const std::string _tx_uuid = "CACC07FF-FFFF-4C48-8FAE-A9EF71B75E26";
    const std::string _mode_uuid = "20B9794F-DA1A-4D14-8014-A0FB9CEFB2F7";
    const int _stream_mode = 1;
    const int _command_mode = 3;

    mutable std::mutex _lock;
    std::weak_ptr<BlueSnapSmartDelegate> _delegate;
    std::shared_ptr<CB::CBCentralManager> _manager;
    std::shared_ptr<CB::CBPeripheral> _connected_peripheral;
    std::shared_ptr<CB::CBCharacteristic> _writable_characteristic;
    std::shared_ptr<CB::CBCharacteristic> _mode_characteristic;
    std::shared_ptr<Dispatch::Semaphore> _connection_semaphore;
    std::shared_ptr<PendingRead> _read_semaphore;
    std::deque<std::vector<std::uint8_t>> _commands_queue;
    std::string _read_response;
    std::optional<std::string> _on_data_received_file_name;
    std::optional<std::string> _on_data_received_script_name;
    std::optional<std::string> _on_weight_received_file_name;
    std::optional<std::string> _on_weight_received_script_name;
    std::optional<std::string> _regex;
    std::optional<std::string> _read_command;

    // Command mode: the adapter has confirmed the mode byte on this link; it
    // has answered since the last command went out; a send is waiting for
    // its pause; the watchdog that ends a configuration the adapter stopped
    // answering.
    bool _command_mode_confirmed = false;
    bool _answer_waiting = false;
    bool _send_scheduled = false;
    Dispatch::Timer _configuration_watchdog;

    // Touched only on the main queue.
    BlueSnapSmartLineBuffer _received_data_buffer;
};
