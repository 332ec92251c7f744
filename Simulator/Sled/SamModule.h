#pragma once
// The iCLASS SE secure module of sleds with the feature code "HD", behind
// sled command 0x3C: 02 switches it on, 01 off, 04 and a request frame
//
//   A0 DA 02 63 00, length + 6 (2 bytes), 44 0A 44 00 00 00, one BER-TLV, 00 00
//
// gives it a request. Its answers go to the host as sled event 0x3D (05 and
// the answer): 00, the answering node (14 RF, 44 application), 00 00, the
// payload length (2 bytes), the payload, the status word.
//
// Asked for its serial number (A0 {96}), it first asks the host for one RF
// exchange with an iCLASS card (node 14: A1 {A1 {81 protocol, 85 command,
// 82 time-out, 80 data}}), takes the host's answer (BD {A0 {A0 {80 data,
// 81 status}}}), asks for an acknowledge (node 14: A1 {82}), takes it
// (BD {8A}) and answers the serial number (node 44) with 90 00. Requests it
// cannot read are answered 6A 80; every request goes into its log.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sim {

class SamModule {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Request {
        std::string what;  // "on", "off", "serial number", "rf answer", "acknowledge", "unknown"
        Bytes payload;     // the request's TLV
    };

    // `answer` sends one answer to the host.
    explicit SamModule(std::function<void(Bytes)> answer) : answer_(std::move(answer)) {}

    // The data of one sled command 0x3C.
    void command(std::span<const std::uint8_t> data);

    const std::vector<Request>& log() const { return log_; }
    // A silent module takes requests and answers none.
    void setSilent(bool silent) { silent_ = silent; }
    // Told of each request as it goes into the log.
    void setObserver(std::function<void(const Request&)> observer) { observer_ = std::move(observer); }
    bool on() const { return on_; }
    // The status the host gave for the last RF exchange (-1 before any).
    int lastRfStatus() const { return lastRfStatus_; }

    static constexpr std::uint8_t kSerial[8] = {0x5A, 0x4D, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89};

private:
    void note(Request request);
    void send(std::uint8_t node, const Bytes& payload, std::uint16_t status = 0x9000);
    void request(const Bytes& payload);

    std::function<void(Bytes)> answer_;
    std::function<void(const Request&)> observer_;
    std::vector<Request> log_;
    bool on_ = false;
    bool silent_ = false;
    // Where the serial-number exchange stands.
    enum class Stage { Idle, AwaitingRfAnswer, AwaitingAcknowledge };
    Stage stage_ = Stage::Idle;
    int lastRfStatus_ = -1;
};

}  // namespace sim
