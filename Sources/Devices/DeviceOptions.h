#pragma once
// The closed vocabularies in which scripts name device types, read modes,
// read types, write types, print modes, card locking and script events.
// Each case carries its text; rawValue gives it, and fromRawValue makes a
// case from the exact text. Case-insensitive matching of script texts is the
// device manager's (DeviceManager.cpp).
#include <optional>
#include <string>

enum class DeviceType { All, SelvoranPrinter, BlueSnapSmart, QRFMini, VardaOmnira, iPhone };
enum class ReadType { None, RFID, Barcode, Magnetic };
enum class ReadMode { None, Single, Multiple, Unique, Last, Write };
enum class WriteType { None, RawData, NDEFText, NDEFUri, NDEFMime };
enum class PrintMode { Default, Immediate, Buffer };
enum class LockOptions { None, Lock };
enum class ScriptEventTypes {
    removeAll,
    onWeightReceived,
    onDataReceived,
    onTagAttached,
    onTagDeattached,
    onBarcodeRead,
    onStripeRead,
    onCardRead
};

const std::string& rawValue(DeviceType v);
const std::string& rawValue(ReadType v);
const std::string& rawValue(ReadMode v);
const std::string& rawValue(WriteType v);
const std::string& rawValue(PrintMode v);
const std::string& rawValue(LockOptions v);
const std::string& rawValue(ScriptEventTypes v);

// Construction from the raw value: exact comparison (canonically equivalent
// Unicode texts count as equal), cases in declaration order.
template <typename E>
std::optional<E> fromRawValue(const std::string& text);
template <>
std::optional<DeviceType> fromRawValue<DeviceType>(const std::string& text);
template <>
std::optional<ReadType> fromRawValue<ReadType>(const std::string& text);
template <>
std::optional<ReadMode> fromRawValue<ReadMode>(const std::string& text);
template <>
std::optional<WriteType> fromRawValue<WriteType>(const std::string& text);
template <>
std::optional<PrintMode> fromRawValue<PrintMode>(const std::string& text);
template <>
std::optional<LockOptions> fromRawValue<LockOptions>(const std::string& text);
template <>
std::optional<ScriptEventTypes> fromRawValue<ScriptEventTypes>(const std::string& text);

// Text equality as the platform's strings have it: the same characters after
// canonical (NFC) normalisation; letter case counts. Texts that are not
// well-formed UTF-8 are equal only when their bytes are.
bool textsCanonicallyEqual(const std::string& a, const std::string& b);

// Lower case by the locale-independent default case mapping.
std::string lowercasedText(const std::string& text);
