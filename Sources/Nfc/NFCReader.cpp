#include "Sources/Nfc/NFCReader.h"

#include "Platform/UIKit/UIDevice.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Devices/DeviceManager.h"
#include "Sources/Nfc/CustomNdef.h"

namespace {

const char* const kPhoneName = "iPhone";

// The ends with which the platform turns a session down at its begin: the
// phone cannot read NDEF tags, or its reader is taken by another session.
bool refusedToBegin(CoreNFC::NFCReaderErrorCode code) {
    return code == CoreNFC::NFCReaderErrorCode::readerErrorUnsupportedFeature ||
           code == CoreNFC::NFCReaderErrorCode::readerSessionInvalidationErrorSystemIsBusy;
}

}  // namespace

NFCReader::NFCReader(std::string name, DeviceType device_type) : Device(std::move(name), device_type) {}

std::shared_ptr<NFCReader> NFCReader::init(const std::string& name, DeviceType device_type) {
    return std::make_shared<NFCReader>(name, device_type);
}

DeviceKind NFCReader::deviceKind() {
    DeviceKind kind;
    kind.type = DeviceType::iPhone;
    kind.getAvailableDevices = &NFCReader::getAvailableDevices;
    kind.create = [](const std::string& name, DeviceType type) -> std::shared_ptr<Device> {
        return NFCReader::init(name, type);
    };
    return kind;
}

Result NFCReader::getAvailableDevices() {
    if (!CoreNFC::NFCNDEFReaderSession::readingAvailable())
        return {PluginErrorsTable::Code(PluginErrors::kDeviceNotConnected), ""};
    if (DeviceManager::shared().getConnectedDevice(kPhoneName, false)) return {0, ""};
    return {0, kPhoneName};
}

Result NFCReader::connect() {
    if (!CoreNFC::NFCNDEFReaderSession::readingAvailable())
        return {PluginErrorsTable::Code(PluginErrors::kDeviceNotConnected),
                "NFC Reading is not supported on this iOS device!"};
    _connected = true;
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result NFCReader::disconnect() {
    _connected = false;
    return PluginErrorsTable::Value(PluginErrors::kNoError);
}

Result NFCReader::getSoftwareVersion() { return {0, UIKit::UIDevice::currentDevice().systemVersion()}; }

Result NFCReader::getFirmwareVersion() { return PluginErrorsTable::Value(PluginErrors::kNotImplemented); }

std::string NFCReader::alertText() const {
    std::string text = "Read mode: ";
    text += rawValue(_read_mode);
    text += "\nItems read: ";
    text += std::to_string(_current_payload.size());
    return text;
}

Result NFCReader::read(ReadMode read_mode, ReadType read_type) {
    // The phone reads NDEF data only and takes no read type.
    if (read_type != ReadType::None) return PluginErrorsTable::Value(PluginErrors::kWrongParameters);
    const int unknownError = PluginErrorsTable::Code(PluginErrors::kUnknownError);
    // One read at a time: the guard is taken in one step, so of two reads
    // started together exactly one goes on and the other is refused at once.
    bool idle = false;
    if (!_reading.compare_exchange_strong(idle, true)) return {unknownError, "A read is already in progress"};
    _read_mode = read_mode;
    if (read_mode == ReadMode::Last) {
        Result last{0, _last_payload};
        _reading = false;
        return last;
    }
    // The session begins and reports on the main queue: waiting for it there
    // would wait for ever.
    if (Dispatch::isMainThread()) {
        _read_mode = ReadMode::None;
        _reading = false;
        return {unknownError, "The read cannot run on the main thread"};
    }

    _session_refusal.reset();
    _nfc_session = CoreNFC::NFCNDEFReaderSession::create(
        std::static_pointer_cast<CoreNFC::NFCNDEFReaderSessionDelegate>(shared_from_this()), Dispatch::Queue::main(),
        read_mode == ReadMode::Single);
    _nfc_session->setAlertMessage(alertText());
    // In place before the session starts, so that an early end finds it.
    auto semaphore = std::make_shared<Dispatch::Semaphore>(0);
    _read_semaphore = semaphore;
    Dispatch::Queue::main().async([session = _nfc_session] {
        if (session) session->begin();
    });
    semaphore->wait();

    Result result;
    if (_session_refusal) {
        // The session never read: a failure, not an empty read. Last still
        // answers the previous read's payload.
        result = {unknownError, *_session_refusal};
    } else {
        _last_payload = createJSONFromPayload(_current_payload.payload());
        result = {0, _last_payload};
    }
    _current_payload.clear();
    _read_mode = ReadMode::None;
    _reading = false;
    return result;
}

void NFCReader::readerSession(CoreNFC::NFCNDEFReaderSession& session, const CoreNFC::NFCReaderError& error) {
    // Only the session of the running read ends it. The user's cancel, the
    // time limit, the end after the first tag and a failure while reading
    // end the read with what it has collected; a session the platform would
    // not begin ends it with the platform's reason.
    if (&session != _nfc_session.get()) return;
    if (refusedToBegin(error.code)) _session_refusal = error.localizedDescription;
    if (_read_semaphore) _read_semaphore->signal();
}

void NFCReader::readerSession(CoreNFC::NFCNDEFReaderSession& session,
                              const std::vector<CoreNFC::NFCNDEFMessage>& messages) {
    if (&session != _nfc_session.get()) return;
    CustomNdef::Messages converted;
    for (const CoreNFC::NFCNDEFMessage& message : messages) {
        auto ours = std::make_shared<CustomNdef::NFCNDEFMessage>();
        for (const CoreNFC::NFCNDEFPayload& record : message.records) {
            CustomNdef::NFCTypeNameFormat format =
                CustomNdef::typeNameFormat(record.typeNameFormat).value_or(CustomNdef::NFCTypeNameFormat::unknown);
            ours->records.push_back(
                std::make_shared<CustomNdef::NFCNDEFPayload>(record.identifier, record.payload, record.type, format));
        }
        converted.push_back(std::move(ours));
    }
    std::optional<CustomNdef::Records> records = CustomNdef::getReturnPayloads(converted);
    if (!records) return;
    std::optional<std::vector<PayloadDictionary>> dictionaries = CustomNdef::getReturnStrings(*records);
    if (!dictionaries) return;
    for (PayloadDictionary& dictionary : *dictionaries) dictionary["deviceName"] = name();
    PayloadItem item = removeZeroBytes(*dictionaries);

    if (_read_mode == ReadMode::Unique) {
        if (!_current_payload.appendUnique(std::move(item))) return;
    } else {
        _current_payload.append(std::move(item));
    }
    if (_nfc_session) _nfc_session->setAlertMessage(alertText());
}
