#pragma once
// A simulated BlueSnap Smart Bluetooth LE serial adapter with a scale on its
// serial side.
//
// The adapter advertises its service under its name and offers the write,
// transmit and mode characteristics (and a device information service).
// Stream mode (the mode after every start): bytes written to the write
// characteristic go to the scale; what the scale sends is notified on the
// transmit characteristic, cut into notifications of `chunkSize` bytes.
// Command mode (a byte 3 written to the mode characteristic; it answers
// "CMD"): written lines are configuration commands, decoded by the adapter's
// own decoder (AdapterWire.h) and answered "AOK" or "ERR"; nothing reaches
// the scale and the scale's output is not passed on. "reboot" answers
// "Rebooting", drops the link, and advertises again `readvertiseDelay`
// (1 s) later in stream mode with the saved baud rate. A byte 1 on the mode
// characteristic returns to stream mode ("END").
//
// The scale answers its read command (a line equal to `readCommand`) with
// its weight line, can stream the weight line at a rate, or stays silent.
// Every line it sends ends with the configured line ending.
//
// Threads: the adapter acts on its link's far-end context; every public call
// may come from any thread. Delays are on the Dispatch clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CBSimulation.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Adapter/AdapterWire.h"

namespace sim {

enum class LineEnding { CRLF, CR, LF, None };

struct AdapterConfig {
    std::string name = "BlueSnap-0001";
    // Advertise as soon as created.
    bool advertise = true;
    // Offer the mode characteristic (false: the fault of an adapter without it).
    bool modeCharacteristic = true;
    // Bytes per notification (0: each piece of output in one notification).
    std::size_t chunkSize = 20;
    // Time between the notifications of one piece of output.
    Dispatch::Duration chunkSpacing = Dispatch::Duration::zero();
    std::uint32_t baudRate = 9600;
    Dispatch::Duration readvertiseDelay = std::chrono::seconds(1);
    // Time from the end of a reboot answer to the dropped link.
    Dispatch::Duration rebootDelay = std::chrono::milliseconds(50);

    // The scale.
    std::string readCommand = "W";
    std::string weightLine = "0.00 kg";
    LineEnding lineEnding = LineEnding::CRLF;
    // Time the scale takes to answer its read command.
    Dispatch::Duration answerDelay = std::chrono::milliseconds(20);
    bool scaleSilent = false;
};

// One write the adapter received.
struct AdapterWrite {
    enum class Target { Write, Mode, Other };
    Dispatch::Clock::time_point at;
    Target target = Target::Other;
    std::vector<std::uint8_t> bytes;
    CB::CBCharacteristicWriteType type = CB::CBCharacteristicWriteType::WithResponse;
};

enum class AdapterMode { Stream, Command };

class AdapterSimulator : public CB::PeripheralFarEnd, public std::enable_shared_from_this<AdapterSimulator> {
public:
    static std::shared_ptr<AdapterSimulator> create(AdapterConfig config = {});
    ~AdapterSimulator() override;

    const std::string& name() const { return name_; }
    const std::shared_ptr<CB::PeripheralLink>& link() const { return link_; }
    bool connected() const { return link_->connected(); }

    // Advertising, now or later.
    void startAdvertising(Dispatch::Duration delay = Dispatch::Duration::zero());
    void stopAdvertising(Dispatch::Duration delay = Dispatch::Duration::zero());
    bool advertising() const { return link_->advertising(); }
    // The link drops `delay` from now (the central sees a lost link); the
    // adapter advertises again `readvertiseDelay` after that.
    void drop(Dispatch::Duration delay = Dispatch::Duration::zero());

    // The scale.
    void setWeightLine(std::string text);
    std::string weightLine() const;
    void setReadCommand(std::string command);
    void setScaleSilent(bool silent);
    void setLineEnding(LineEnding ending);
    // The scale sends one line unprompted (with the line ending), `delay` from now.
    void push(std::string text, Dispatch::Duration delay = Dispatch::Duration::zero());
    // Streams the weight line `hertz` times a second; 0 (or less) stops.
    void setStreamRate(double hertz);
    double streamRate() const;

    // Notification shape.
    void setChunkSize(std::size_t bytes);
    void setChunkSpacing(Dispatch::Duration spacing);
    // The next `lines` lines the scale sends go out together, as one piece of
    // output (so that one notification can hold two lines).
    void mergeNextLines(std::size_t lines);
    // Sends exactly these notifications on the transmit characteristic (each
    // element one notification, any bytes), `delay` from now and `spacing` apart.
    void sendNotifications(std::vector<std::vector<std::uint8_t>> notifications,
                           Dispatch::Duration delay = Dispatch::Duration::zero(),
                           Dispatch::Duration spacing = Dispatch::Duration::zero());

    // Faults. Take effect for the next discovery.
    void setModeCharacteristic(bool present);
    void setDiscoveryDelay(Dispatch::Duration delay) { link_->setDiscoveryDelay(delay); }
    // While false the command interpreter acts but sends no answers.
    void setCommandAnswers(bool answer);

    // State and logs.
    AdapterMode mode() const;
    std::uint32_t baudRate() const;       // in effect now
    std::uint32_t savedBaudRate() const;  // taken at the next reboot
    std::size_t reboots() const;
    std::vector<AdapterWrite> writes() const;
    // Command lines decoded in command mode, without their line endings.
    std::vector<std::string> commands() const;
    // Lines the scale received, without their line endings.
    std::vector<std::string> scaleLines() const;
    // The latest notifications sent on the transmit characteristic (also
    // those no central took), oldest first, at most kNotificationLogLimit.
    static constexpr std::size_t kNotificationLogLimit = 10000;
    std::vector<std::vector<std::uint8_t>> notifications() const;
    void clearLogs();

    // PeripheralFarEnd.
    void written(const CB::CBUUID& characteristic, std::span<const std::uint8_t> bytes,
                 CB::CBCharacteristicWriteType type) override;
    void centralDisconnected() override;

    explicit AdapterSimulator(AdapterConfig config);

private:
    void start();
    std::vector<CB::GattService> gattTable() const;
    void scaleReceived(std::span<const std::uint8_t> bytes);
    void commandReceived(std::span<const std::uint8_t> bytes);
    void runCommand(const std::string& line);
    void answer(const char* text);
    // Queues a line of the scale for sending (merging if asked).
    void scaleSend(const std::string& line, Dispatch::Duration delay);
    void output(std::vector<std::uint8_t> bytes, Dispatch::Duration delay);
    void streamTick(std::uint64_t generation);
    void reboot();
    // Holds mutex_.
    void logNotification(const std::vector<std::uint8_t>& piece);

    const std::string name_;
    std::shared_ptr<CB::PeripheralLink> link_;
    const CB::CBUUID writeUUID_;
    const CB::CBUUID transmitUUID_;
    const CB::CBUUID modeUUID_;

    mutable std::mutex mutex_;
    AdapterConfig config_;
    AdapterMode mode_ = AdapterMode::Stream;
    std::uint32_t baudRate_;
    std::uint32_t pendingBaudRate_;
    std::uint32_t savedBaudRate_;
    bool commandAnswers_ = true;
    std::size_t reboots_ = 0;
    std::size_t mergeLines_ = 0;
    std::string mergeBuffer_;
    double streamHertz_ = 0;
    std::uint64_t streamGeneration_ = 0;
    adapter::LineSplitter scaleInput_;
    adapter::LineSplitter commandInput_;
    std::vector<AdapterWrite> writes_;
    std::vector<std::string> commands_;
    std::vector<std::string> scaleLines_;
    std::deque<std::vector<std::uint8_t>> notifications_;
};

}  // namespace sim
