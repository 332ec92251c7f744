#pragma once
// Test devices and device kinds that drive every path of the device manager
// without hardware: a device whose connect/disconnect answers are scripted
// and whose every other operation records what reached it, and a kind whose
// listing offers the names a test sets, leaving registered ones out the way
// the device classes do.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/UIKit/UIDevice.h"
#include "Sources/Devices/Device.h"
#include "Sources/Devices/DeviceKinds.h"
#include "Sources/Devices/DeviceManager.h"

namespace devices_test {

inline std::string describe(const Number& n) { return (n.is_boolean ? "bool:" : "num:") + std::to_string(n.value); }
inline std::string describe(bool b) { return b ? "true" : "false"; }
inline std::string describe(const std::string& s) { return "'" + s + "'"; }

class RecordingDevice : public Device {
public:
    using Device::Device;

    // Answers of the next connect()/disconnect() calls; (0, "ok") when none is
    // queued. A connect() or disconnect() answering 0 sets the state.
    void queueConnect(Result r) {
        std::lock_guard l(m_);
        connects_.push_back(std::move(r));
    }
    void queueDisconnect(Result r) {
        std::lock_guard l(m_);
        disconnects_.push_back(std::move(r));
    }
    void setConnected(bool connected) { _connected = connected; }

    int connectCalls() const { return connect_calls_; }
    int disconnectCalls() const { return disconnect_calls_; }
    std::string lastCall() const {
        std::lock_guard l(m_);
        return last_call_;
    }

    Result connect() override {
        ++connect_calls_;
        Result r = next(connects_, {0, "connected " + _name});
        if (r.code == 0) _connected = true;
        return r;
    }
    Result disconnect() override {
        ++disconnect_calls_;
        Result r = next(disconnects_, {0, "disconnected " + _name});
        if (r.code == 0) _connected = false;
        return r;
    }

#define DEVICES_RECORD0(op) \
    Result op() override { return record(#op); }
#define DEVICES_RECORD1(op, T1) \
    Result op(T1 a) override { return record(#op "(" + describe(a) + ")"); }
#define DEVICES_RECORD2(op, T1, T2) \
    Result op(T1 a, T2 b) override { return record(#op "(" + describe(a) + "," + describe(b) + ")"); }

    DEVICES_RECORD0(getFirmwareVersion)
    DEVICES_RECORD0(getSoftwareVersion)
    DEVICES_RECORD0(getStatus)
    DEVICES_RECORD0(resetQRFMini)
    DEVICES_RECORD1(setReportDuplicates, bool)
    DEVICES_RECORD0(getReportDuplicates)
    DEVICES_RECORD0(getScaleReadCommand)
    DEVICES_RECORD0(getScaleWeightPattern)
    DEVICES_RECORD1(setScaleReadCommand, const std::string&)
    DEVICES_RECORD1(setScaleWeightPattern, const std::string&)
    DEVICES_RECORD1(setBaudRate, const std::string&)
    DEVICES_RECORD1(sendRawCommand, const std::string&)
    DEVICES_RECORD0(resetScriptEvents)
    DEVICES_RECORD2(onWeightReceived, const std::string&, const std::string&)
    DEVICES_RECORD2(onDataReceived, const std::string&, const std::string&)
    DEVICES_RECORD2(setOnTagAttached, const std::string&, const std::string&)
    DEVICES_RECORD2(setOnTagDeattached, const std::string&, const std::string&)
    DEVICES_RECORD2(setOnBarcodeRead, const std::string&, const std::string&)
    DEVICES_RECORD2(setOnStripeRead, const std::string&, const std::string&)
    DEVICES_RECORD2(setOnCardRead, const std::string&, const std::string&)
    DEVICES_RECORD2(printText, const std::string&, bool)
    DEVICES_RECORD2(printCode, const std::string&, const std::string&)
    DEVICES_RECORD0(getFontType)
    DEVICES_RECORD0(getFontSize)
    DEVICES_RECORD0(getFontWidth)
    DEVICES_RECORD0(getFontHeight)
    DEVICES_RECORD0(getFontAlignment)
    DEVICES_RECORD0(getFontBold)
    DEVICES_RECORD0(getFontItalic)
    DEVICES_RECORD0(getFontUnderline)
    DEVICES_RECORD1(setFontType, const std::string&)
    DEVICES_RECORD1(setFontSize, const Number&)
    DEVICES_RECORD1(setFontWidth, const Number&)
    DEVICES_RECORD1(setFontHeight, const Number&)
    DEVICES_RECORD1(setFontAlignment, const std::string&)
    DEVICES_RECORD1(setFontBold, bool)
    DEVICES_RECORD1(setFontItalic, bool)
    DEVICES_RECORD1(setFontUnderline, bool)
    DEVICES_RECORD0(setFontReset)
    DEVICES_RECORD0(getImageAlignment)
    DEVICES_RECORD0(getImageScaling)
    DEVICES_RECORD0(getImageWidth)
    DEVICES_RECORD1(setImageScaling, const std::string&)
    DEVICES_RECORD1(setImageWidth, const Number&)
    DEVICES_RECORD1(setImageAlignment, const std::string&)
    DEVICES_RECORD0(setImageSettingsReset)
    DEVICES_RECORD0(getBarcode1dWidth)
    DEVICES_RECORD0(getBarcode2dWidth)
    DEVICES_RECORD0(getBarcodeHeight)
    DEVICES_RECORD0(getBarcodeHri)
    DEVICES_RECORD0(getBarcodeAlignment)
    DEVICES_RECORD1(setBarcode1dWidth, const Number&)
    DEVICES_RECORD1(setBarcode2dWidth, const Number&)
    DEVICES_RECORD1(setBarcodeHeight, const Number&)
    DEVICES_RECORD1(setBarcodeHri, const std::string&)
    DEVICES_RECORD1(setBarcodeAlignment, const std::string&)
    DEVICES_RECORD0(setBarcodeSettingsReset)
    DEVICES_RECORD0(getRandomKey)
    DEVICES_RECORD0(getNfcCardUid)
    DEVICES_RECORD2(setLoadingKey, const std::string&, const std::string&)
    DEVICES_RECORD1(setSessionKey, const std::string&)
#undef DEVICES_RECORD0
#undef DEVICES_RECORD1
#undef DEVICES_RECORD2

    Result read(ReadMode mode, ReadType type) override {
        return record("read(" + rawValue(mode) + "," + rawValue(type) + ")");
    }
    Result write(WriteType type, const ConvertedValue& value, LockOptions lock) override {
        last_value_ = value;
        return record("write(" + rawValue(type) + "," + rawValue(lock) + ")");
    }
    Result printImage(const ImagePtr& image) override {
        last_image_ = image;
        return record("printImage");
    }
    ConvertedValue lastValue() const {
        std::lock_guard l(m_);
        return last_value_;
    }
    ImagePtr lastImage() const {
        std::lock_guard l(m_);
        return last_image_;
    }

private:
    Result record(const std::string& call) {
        std::lock_guard l(m_);
        last_call_ = call;
        return {0, _name + ":" + call};
    }
    Result next(std::deque<Result>& queue, Result fallback) {
        std::lock_guard l(m_);
        if (queue.empty()) return fallback;
        Result r = queue.front();
        queue.pop_front();
        return r;
    }

    mutable std::mutex m_;
    std::deque<Result> connects_, disconnects_;
    std::atomic<int> connect_calls_{0}, disconnect_calls_{0};
    std::string last_call_;
    ConvertedValue last_value_;
    ImagePtr last_image_;
};

// A device kind whose present names a test sets. Its listing leaves out the
// names the registry holds, looking them up with reconnect as the device
// classes do; the devices it makes are kept so tests can reach them.
class TestKind {
public:
    explicit TestKind(DeviceType type) : state_(std::make_shared<State>()) {
        state_->type = type;
        std::weak_ptr<State> weak = state_;
        DeviceKind kind;
        kind.type = type;
        kind.getAvailableDevices = [weak]() -> Result {
            auto s = weak.lock();
            if (!s) return {0, ""};
            return s->listing();
        };
        kind.create = [weak](const std::string& name, DeviceType t) -> std::shared_ptr<Device> {
            auto s = weak.lock();
            if (!s) return nullptr;
            return s->create(name, t);
        };
        DeviceKinds::registerKind(std::move(kind));
    }
    ~TestKind() { DeviceKinds::unregisterKind(state_->type); }

    void setPresent(std::vector<std::string> names) {
        std::lock_guard l(state_->m);
        state_->present = std::move(names);
    }
    // A listing answer that replaces the computed one.
    void setListingAnswer(std::optional<Result> r) {
        std::lock_guard l(state_->m);
        state_->fixed = std::move(r);
    }
    // What the next devices made answer for connect(), in order.
    void queueFirstConnect(Result r) {
        std::lock_guard l(state_->m);
        state_->first_connects.push_back(std::move(r));
    }
    void setFactoryMakesNothing(bool v) { state_->makes_nothing = v; }

    int listingCalls() const { return state_->listing_calls; }
    std::vector<std::shared_ptr<RecordingDevice>> made() const {
        std::lock_guard l(state_->m);
        return state_->made;
    }

private:
    struct State {
        DeviceType type = DeviceType::All;
        mutable std::mutex m;
        std::vector<std::string> present;
        std::optional<Result> fixed;
        std::deque<Result> first_connects;
        std::vector<std::shared_ptr<RecordingDevice>> made;
        std::atomic<int> listing_calls{0};
        std::atomic<bool> makes_nothing{false};

        Result listing() {
            ++listing_calls;
            std::vector<std::string> names;
            {
                std::lock_guard l(m);
                if (fixed) return *fixed;
                names = present;
            }
            std::string text;
            for (const auto& n : names) {
                if (DeviceManager::shared().getConnectedDevice(n, false)) continue;
                if (!text.empty()) text += "\r";
                text += n;
            }
            return {0, text};
        }
        std::shared_ptr<Device> create(const std::string& name, DeviceType t) {
            if (makes_nothing) return nullptr;
            auto device = std::make_shared<RecordingDevice>(name, t);
            std::lock_guard l(m);
            if (!first_connects.empty()) {
                device->queueConnect(first_connects.front());
                first_connects.pop_front();
            }
            made.push_back(device);
            return device;
        }
    };
    std::shared_ptr<State> state_;
};

// Every test starts from an empty registry, no device kinds at all (not even
// the built-in ones) and system 13.0, and leaves the built-in kinds behind.
class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceManager::shared().resetForTesting();
        for (DeviceType t : {DeviceType::SelvoranPrinter, DeviceType::BlueSnapSmart, DeviceType::QRFMini,
                             DeviceType::VardaOmnira, DeviceType::iPhone})
            DeviceKinds::unregisterKind(t);
        UIKit::UIDevice::currentDevice().setSystemVersion("13.0");
    }
    void TearDown() override {
        DeviceManager::shared().resetForTesting();
        DeviceKinds::resetForTesting();
        UIKit::UIDevice::currentDevice().setSystemVersion("13.0");
    }
    static DeviceManager& manager() { return DeviceManager::shared(); }
};

}  // namespace devices_test
