#include "Selvoran/Communication/CommPortBT.h"

#include <algorithm>

#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/PrnGenericCommands.h"

namespace {

using namespace std::chrono_literals;
using Clock = Dispatch::Clock;

constexpr const char* kManufacturers[] = {"Amped RF", "SELVORAN", "Selvoran Engineering"};

long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

void runCurrentLoop(Dispatch::Duration step) { Dispatch::RunLoop::current().runFor(step); }

}  // namespace

std::shared_ptr<CommPortBT> CommPortBT::create() { return std::shared_ptr<CommPortBT>(new CommPortBT()); }

CommPortBT::~CommPortBT() {
    std::lock_guard lock(portLock_);
    if (commPortStatusBT_ == 1 || hasSession()) BTDisconnect(nullptr);
}

const std::vector<std::string>& CommPortBT::PrinterProtocols() {
    static const std::vector<std::string> protocols = {
        "com.selvoran.dongle", "com.selvoran.donglealt",  "com.selvoran.nx3",
        "com.selvoran.nx3alt", "com.selvoran.printeralt", "com.selvoran.printer",
    };
    return protocols;
}

std::optional<std::string> CommPortBT::PrinterProtocolFor(const EA::EAAccessory& accessory) {
    const auto& accepted = PrinterProtocols();
    for (const auto& p : accessory.protocolStrings())
        if (std::find(accepted.begin(), accepted.end(), p) != accepted.end()) return p;
    return std::nullopt;
}

bool CommPortBT::IsPrinterManufacturer(const std::string& manufacturer) {
    for (const char* m : kManufacturers)
        if (manufacturer == m) return true;
    return false;
}

std::optional<std::vector<std::shared_ptr<EA::EAAccessory>>> CommPortBT::EnumBTDevices(SelvoranLibError*) {
    const auto all = EA::EAAccessoryManager::sharedAccessoryManager().connectedAccessories();
    if (all.empty()) return std::nullopt;
    std::vector<std::shared_ptr<EA::EAAccessory>> printers;
    for (const auto& accessory : all)
        if (accessory && IsPrinterManufacturer(accessory->manufacturer()) && PrinterProtocolFor(*accessory))
            printers.push_back(accessory);
    return printers;
}

void CommPortBT::touch() { commWatchdogBT_ = Clock::now().time_since_epoch().count(); }

std::shared_ptr<EA::OutputStream> CommPortBT::outputStream() const {
    std::lock_guard g(stateLock_);
    return oStream_;
}

std::shared_ptr<EA::InputStream> CommPortBT::inputStream() const {
    std::lock_guard g(stateLock_);
    return iStream_;
}

bool CommPortBT::hasSession() const {
    std::lock_guard g(stateLock_);
    return btsession_ || iStream_ || oStream_;
}

bool CommPortBT::keepAliveRunning() const {
    std::lock_guard g(stateLock_);
    return mainThreadRunningBT_ && keepAliveTimer_.isValid();
}

std::string CommPortBT::protocolString() const {
    std::lock_guard g(stateLock_);
    return btprotocolString_;
}

// ---- Connect and disconnect -------------------------------------------------

int CommPortBT::BluetoothConnect(const std::shared_ptr<EA::EAAccessory>& accessory, SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    BTDisconnect(nullptr);
    if (!BTConnect(accessory, error)) {
        LibLog::LogError(__func__, "BTConnect Error");
        return 0;
    }
    if (protocolString().find(".dongle") != std::string::npos) {
        isDongle_ = true;
        LibLog::LogInfo(__func__, "Dongle Device");
    }
    return GetPrinterId(error);
}

bool CommPortBT::BTConnect(const std::shared_ptr<EA::EAAccessory>& accessory, SelvoranLibError* error) {
    touch();
    SelvoranError::Init(error);
    const std::optional<std::string> protocol = accessory ? PrinterProtocolFor(*accessory) : std::nullopt;
    {
        std::lock_guard g(stateLock_);
        btaccessory_ = accessory;
        btprotocolString_ = protocol.value_or("");
    }
    if (accessory) accessory->setDelegate(weak_from_this());

    std::shared_ptr<EA::EASession> session;
    if (accessory && protocol) session = EA::EASession::initWithAccessory(accessory, *protocol);
    if (!session || !session->inputStream() || !session->outputStream()) {
        LibLog::LogError(__func__, "Open BT Error");
        SelvoranError::Create(error, 8, "Open BT Error");
        return false;
    }
    {
        std::lock_guard g(stateLock_);
        btsession_ = session;
        iStream_ = session->inputStream();
        oStream_ = session->outputStream();
    }
    for (EA::Stream* s : {static_cast<EA::Stream*>(session->inputStream().get()),
                          static_cast<EA::Stream*>(session->outputStream().get())}) {
        s->setDelegate(weak_from_this());
        s->scheduleInRunLoop(Dispatch::RunLoop::main(), EA::kDefaultRunLoopMode);
        s->open();
    }
    commPortStatusBT_ = 1;
    mainThreadRunningBT_ = true;
    std::weak_ptr<CommPortBT> weak = weak_from_this();
    Dispatch::RunLoop::main().performAfter(500ms, [weak] {
        if (auto self = weak.lock()) self->StartBTRxThread();
    });

    if (OpenSocketSuccesfully()) {
        {
            std::lock_guard g(rxLock_);
            dataRXBT_.emplace();
        }
        LibLog::LogInfo(__func__, "Succesfully Open!");
        return true;
    }
    LibLog::LogError(__func__, "Wait Open BT Error");
    SelvoranError::Create(error, 8, "Wait Open BT Error");
    SelvoranLibError own;
    Close(&own);
    return false;
}

bool CommPortBT::OpenSocketSuccesfully() {
    const auto start = Clock::now();
    for (;;) {
        auto out = outputStream();
        if (!out || out->streamStatus() != EA::StreamStatus::Opening) break;
        // A 1 ms step: long enough for a virtual clock to move on, short
        // enough to notice the open at once.
        runCurrentLoop(1ms);
        if (elapsedMs(start) > connectTimeout_) {
            LibLog::LogError(__func__, "Exit For Timeout");
            return false;
        }
    }
    LibLog::LogInfo(__func__, "Succesfully Open");
    return true;
}

void CommPortBT::BTDisconnect(SelvoranLibError* error) {
    SelvoranError::Init(error);
    mainThreadRunningBT_ = false;
    commPortStatusBT_ = 0;
    std::shared_ptr<EA::EASession> session;
    std::shared_ptr<EA::InputStream> in;
    std::shared_ptr<EA::OutputStream> out;
    Dispatch::Timer timer;
    {
        std::lock_guard g(stateLock_);
        session = std::move(btsession_);
        in = std::move(iStream_);
        out = std::move(oStream_);
        btsession_.reset();
        iStream_.reset();
        oStream_.reset();
        timer = keepAliveTimer_;
        keepAliveTimer_ = Dispatch::Timer();
    }
    timer.cancel();
    for (EA::Stream* s : {static_cast<EA::Stream*>(in.get()), static_cast<EA::Stream*>(out.get())}) {
        if (!s) continue;
        s->close();
        s->removeFromRunLoop(Dispatch::RunLoop::main(), EA::kDefaultRunLoopMode);
        s->setDelegate(std::weak_ptr<EA::StreamDelegate>());
    }
    {
        std::lock_guard g(rxLock_);
        dataRXBT_.reset();
    }
    // The streams and the session go here, outside every lock of ours.
}

void CommPortBT::Close(SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (commPortStatusBT_ == 1) {
        BTDisconnect(nullptr);
        return;
    }
    // A stream failure already released the session; whatever is left over
    // (nothing, normally) goes too.
    if (hasSession()) BTDisconnect(nullptr);
    SelvoranError::Create(error, 3, "Communication Closed");
}

// ---- Checks ----------------------------------------------------------------

bool CommPortBT::sharedChecks(SelvoranLibError* error) {
    if (commPortStatusBT_ == 0) {
        SelvoranError::Create(error, 3, "Communication Closed");
        return false;
    }
    if (!inputStream() || !outputStream()) {
        SelvoranError::Create(error, 3, "Communication not Open");
        return false;
    }
    return true;
}

bool CommPortBT::IsCommunicationOpen(SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (commPortStatusBT_ == 0) {
        SelvoranError::Create(error, 3, "Communication Closed");
        return false;
    }
    return inputStream() && outputStream();
}

// ---- Writing ---------------------------------------------------------------

bool CommPortBT::WriteDataToDevice(std::span<const std::uint8_t> bytes, SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (!sharedChecks(error)) return false;
    return BTWrite(bytes, error);
}

bool CommPortBT::WriteDataToDeviceGR(std::span<const std::uint8_t> bytes, SelvoranLibError* error) {
    return WriteDataToDevice(bytes, error);
}

bool CommPortBT::BTWrite(std::span<const std::uint8_t> bytes, SelvoranLibError* error) {
    const PrnBytes copy(bytes.begin(), bytes.end());
    return BTWrite(copy.data(), copy.size(), error);
}

bool CommPortBT::BTWrite(const std::uint8_t* bytes, std::size_t length, SelvoranLibError* error) {
    touch();
    std::lock_guard lock(outLock_);
    std::size_t done = 0;
    do {
        touch();
        // Wait for space, at most writeTimeout in a row.
        std::shared_ptr<EA::OutputStream> out = outputStream();
        const auto waitStart = Clock::now();
        while (out && !out->hasSpaceAvailable()) {
            if (elapsedMs(waitStart) >= writeTimeout_) {
                out.reset();
                break;
            }
            runCurrentLoop(50ms);
            out = outputStream();  // a stream failure may have released it meanwhile
        }
        const std::size_t chunk = std::min(length - done, BUFFER_PACKET_BT_SEND);
        const long taken = out ? out->write(bytes + done, chunk) : 0;
        if (taken < static_cast<long>(chunk))
            LibLog::LogError(__func__, "Write %d Written %d (lost %d)", static_cast<int>(chunk),
                             static_cast<int>(taken), static_cast<int>(static_cast<long>(chunk) - taken));
        if (taken < 1) {
            LibLog::LogError(__func__, "Write Error");
            SelvoranError::Create(error, 4, "Write Error");
            return false;
        }
        done += static_cast<std::size_t>(taken);
    } while (done < length);
    return true;
}

// ---- Reading ---------------------------------------------------------------

std::optional<PrnBytes> CommPortBT::BTRead(int wantedLength, SelvoranLibError* error) {
    const auto start = Clock::now();
    const std::size_t wanted = wantedLength > 0 ? static_cast<std::size_t>(wantedLength) : 0;
    for (;;) {
        touch();
        {
            std::lock_guard g(rxLock_);
            if (dataRXBT_ && !dataRXBT_->empty()) {
                if (wanted == 0) {
                    PrnBytes all = std::move(*dataRXBT_);
                    dataRXBT_->clear();
                    return all;
                }
                if (dataRXBT_->size() >= wanted) {
                    PrnBytes part(dataRXBT_->begin(), dataRXBT_->begin() + static_cast<std::ptrdiff_t>(wanted));
                    dataRXBT_->erase(dataRXBT_->begin(), dataRXBT_->begin() + static_cast<std::ptrdiff_t>(wanted));
                    return part;
                }
            }
        }
        const auto in = inputStream();
        const auto status = in ? in->streamStatus() : EA::StreamStatus::Closed;
        if (status == EA::StreamStatus::Closed || status == EA::StreamStatus::Error) {
            LibLog::LogError(__func__, "Communication Error");
            SelvoranError::Create(error, 4, "Communication Error");
            return std::nullopt;
        }
        const long long elapsed = elapsedMs(start);
        // A step lasts 0.1 s, or ends as soon as the bytes waited for have come.
        Dispatch::RunLoop::current().runFor(100ms, [this, wanted] { return readStepDone(wanted); });
        if (elapsed >= readTimeout_) return std::nullopt;
    }
}

// Only the bytes end a step early. A stream that fails or ends is noticed at
// the next pass, after the run loop has handed its event to the port, so the
// port has released its session by the time the read answers.
bool CommPortBT::readStepDone(std::size_t wanted) const {
    std::lock_guard g(rxLock_);
    return dataRXBT_ && !dataRXBT_->empty() && (wanted == 0 || dataRXBT_->size() >= wanted);
}

void CommPortBT::BTClean() {
    std::lock_guard g(rxLock_);
    if (dataRXBT_ && !dataRXBT_->empty()) dataRXBT_->clear();
}

void CommPortBT::ClearReadBuffer(SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (!sharedChecks(error)) return;
    BTClean();
}

PrnBytes CommPortBT::ReadDataFromDevice(SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (!sharedChecks(error)) return {};
    return BTRead(0, error).value_or(PrnBytes());
}

std::optional<PrnBytes> CommPortBT::WriteDataForResponse(std::span<const std::uint8_t> bytes, int wantedLength,
                                                         SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (!sharedChecks(error)) return std::nullopt;
    if (!BTWrite(bytes, error)) return std::nullopt;
    return BTRead(wantedLength, error);
}

// ---- Identification ----------------------------------------------------------

int CommPortBT::GetPrinterId(SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (!sharedChecks(error)) return 0;

    // A failed write stays reported, but the exchange goes on: a later
    // failing read replaces it with its own text.
    BTWrite(PrnGenericCommands::GetCMD_ESCPOSANDCAN(), error);
    BTClean();
    BTWrite(PrnGenericCommands::GetCMD_GETPRNID(), error);
    auto id = BTRead(1, error);
    if (!id) {
        LibLog::LogError(__func__, "Get GSI1 Error");
        SelvoranError::Create(error, 4, "Get GSI1 Error");
        return 0;
    }
    if ((*id)[0] != 0xFF) return (*id)[0];

    BTClean();
    BTWrite(PrnGenericCommands::GetCMD_GETPRNIDFF(), error);
    auto ext = BTRead(2, error);
    if (!ext) {
        LibLog::LogError(__func__, "Get GSIFF Error");
        SelvoranError::Create(error, 4, "Get GSIFF Error");
        return 0;
    }
    return (*ext)[0] * 256 + (*ext)[1];
}

int CommPortBT::GetPrinterId5(SelvoranLibError* error) {
    std::lock_guard lock(portLock_);
    SelvoranError::Init(error);
    if (!sharedChecks(error)) return 0;
    BTClean();
    if (!BTWrite(PrnGenericCommands::GetCMD_GETPRNID5(), error)) return 0;
    auto reply = BTRead(1, error);
    if (!reply) {
        SelvoranError::Create(error, 4, "Get GSI5 Error");
        return 0;
    }
    return (*reply)[0];
}

// ---- Platform callbacks -------------------------------------------------------

void CommPortBT::stream(EA::Stream& aStream, EA::StreamEvent eventCode) {
    switch (eventCode) {
    case EA::StreamEvent::HasBytesAvailable: {
        touch();
        auto in = inputStream();
        if (!in || in.get() != &aStream) return;
        std::uint8_t buffer[BUFFER_BT_RX_MAX_SIZE];
        const long got = in->read(buffer, sizeof buffer);
        if (got > 0) {
            std::lock_guard g(rxLock_);
            // Bytes that arrive while no receive buffer exists are dropped.
            if (dataRXBT_) dataRXBT_->insert(dataRXBT_->end(), buffer, buffer + got);
        }
        return;
    }
    case EA::StreamEvent::ErrorOccurred:
    case EA::StreamEvent::EndEncountered: {
        LibLog::LogError(__func__, eventCode == EA::StreamEvent::ErrorOccurred ? "** NSStreamEventErrorOccurred"
                                                                               : "** NSStreamEventEndEncountered");
        // Only events of the streams we hold count; a late event of a
        // session already released changes nothing.
        auto in = inputStream();
        auto out = outputStream();
        if (in.get() != &aStream && out.get() != &aStream) return;
        std::lock_guard lock(portLock_);
        commPortStatusBT_ = 0;
        BTDisconnect(nullptr);
        return;
    }
    default: return;
    }
}

void CommPortBT::accessoryDidDisconnect(const std::shared_ptr<EA::EAAccessory>&) {
    LibLog::LogError(__func__, "** accessoryDidDisconnect");
    SelvoranLibError own;
    Close(&own);
}

// ---- Keep-alive --------------------------------------------------------------

void CommPortBT::StartBTRxThread() {
    if (!mainThreadRunningBT_) return;
    std::lock_guard g(stateLock_);
    if (keepAliveTimer_.isValid()) return;
    // The timer holds the port weakly: a port nobody holds any more closes
    // itself instead of being kept alive by its own keep-alive.
    std::weak_ptr<CommPortBT> weak = weak_from_this();
    keepAliveTimer_ = Dispatch::Timer::schedule(Dispatch::Queue::global(), 5s, true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (!self->mainThreadRunningBT_) {
            Dispatch::Timer timer;
            {
                std::lock_guard lg(self->stateLock_);
                timer = self->keepAliveTimer_;
            }
            timer.cancel();
            return;
        }
        Dispatch::Queue::main().async([weak] {
            if (auto port = weak.lock()) port->keepAliveCheck();
        });
    });
}

void CommPortBT::keepAliveCheck() {
    if (!inputStream() || !outputStream()) return;
    const auto last = Clock::time_point(Dispatch::Duration(commWatchdogBT_.load()));
    if (elapsedMs(last) <= CONST_TIMEOUTWATCHDOGBT) return;
    touch();
    static const std::uint8_t keepAlive[] = {0x00, 0x18};
    BTWrite(keepAlive, sizeof keepAlive, nullptr);
    LibLog::LogInfo(__func__, "Keep Alive Sent");
}
