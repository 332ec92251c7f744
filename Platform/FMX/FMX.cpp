// The host side of the plug-in interface stand-in: value types, texts in
// UTF-16 (converted with ICU), containers, parameter lists and the
// calculation environment, which forwards to the installed HostDelegate.
#include "Platform/FMX/FMX.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

namespace fmx {

namespace {

std::atomic<HostDelegate*> gDelegate{nullptr};

// Pending injected faults: the code and how many host calls are still to
// fail. The count is read first without the lock so that unarmed calls stay
// cheap.
std::atomic<int> gFaultCount{0};
std::mutex gFaultMutex;
int gFaultCode = 0;

// The end of every host call: the error record. A recorded code 1 is an
// allocation failure, 2 any other host failure.
void checkErrorRecord() {
    if (gFaultCount.load(std::memory_order_acquire) == 0) return;
    int code = 0;
    {
        std::lock_guard<std::mutex> lock(gFaultMutex);
        int count = gFaultCount.load(std::memory_order_relaxed);
        if (count == 0) return;
        gFaultCount.store(count - 1, std::memory_order_release);
        code = gFaultCode;
    }
    if (code == 1) throw std::bad_alloc();
    if (code == 2) throw std::runtime_error("host call failed");
}

constexpr errcode kErrInvalidArgument = 102;  // out of range, missing stream
constexpr errcode kErrNoDelegate = 1;

std::u16string utf8ToUnits(const char* s, size_t length) {
    if (length == 0) return {};
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        length = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    std::u16string out(length, u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    int32_t produced = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &produced, s,
                         static_cast<int32_t>(length), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(produced));
    return out;
}

std::string unitsToUTF8(const char16_t* units, size_t count) {
    if (count == 0) return {};
    std::string out(count * 3, '\0');
    int32_t produced = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &produced, reinterpret_cast<const UChar*>(units),
                       static_cast<int32_t>(count), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(produced));
    return out;
}

// Clamps [position, position + size) to a sequence of length n.
std::pair<size_t, size_t> clampRange(size_t n, uint32 position, uint32 size) {
    size_t begin = std::min<size_t>(position, n);
    size_t count = std::min<size_t>(size, n - begin);
    return {begin, count};
}

}  // namespace

void setHostDelegate(HostDelegate* delegate) { gDelegate.store(delegate); }
HostDelegate* hostDelegate() { return gDelegate.load(); }

namespace HostFaults {
void failNextCalls(int code, int count) {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    gFaultCode = code;
    gFaultCount.store(count > 0 ? count : 0, std::memory_order_release);
}
void clear() {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    gFaultCode = 0;
    gFaultCount.store(0, std::memory_order_release);
}
}  // namespace HostFaults

// ---------------------------------------------------------------- Text

void Text::Assign(const char* s, int32 encoding) {
    checkErrorRecord();
    if (s == nullptr) {
        units_.clear();
        return;
    }
    size_t length = std::strlen(s);
    if (encoding == kEncoding_UTF8) {
        units_ = utf8ToUnits(s, length);
        return;
    }
    // Native encoding: Latin-1, one unit per byte.
    units_.resize(length);
    for (size_t i = 0; i < length; ++i) units_[i] = static_cast<unsigned char>(s[i]);
}

void Text::AssignUnicode(const unichar16* s) {
    checkErrorRecord();
    units_.clear();
    if (s == nullptr) return;
    units_ = std::u16string(s);
}

void Text::AssignUnicodeWithLength(const unichar16* s, uint32 length) {
    checkErrorRecord();
    if (s == nullptr || length == 0) {
        units_.clear();
        return;
    }
    units_.assign(s, s + length);
}

void Text::AppendText(const Text& other, uint32 position, uint32 size) {
    checkErrorRecord();
    auto [begin, count] = clampRange(other.units_.size(), position, size);
    units_.append(other.units_, begin, count);
}

void Text::DeleteText(uint32 position, uint32 size) {
    checkErrorRecord();
    auto [begin, count] = clampRange(units_.size(), position, size);
    units_.erase(begin, count);
}

uint32 Text::GetSize() const {
    checkErrorRecord();
    return static_cast<uint32>(units_.size());
}

void Text::GetUnicode(unichar16* buffer, uint32 position, uint32 size) const {
    checkErrorRecord();
    if (buffer == nullptr) return;
    auto [begin, count] = clampRange(units_.size(), position, size);
    std::copy_n(units_.data() + begin, count, buffer);
}

uint32 Text::GetBytes(char* buffer, uint32 bufferSize, uint32 position, uint32 size, int32 encoding) const {
    checkErrorRecord();
    if (buffer == nullptr || bufferSize == 0) return 0;
    auto [begin, count] = clampRange(units_.size(), position, size);
    if (encoding == kEncoding_UTF8) {
        std::string bytes = unitsToUTF8(units_.data() + begin, count);
        size_t n = std::min<size_t>(bytes.size(), bufferSize);
        // Never leave a character cut in half at the end of a short buffer.
        if (n < bytes.size())
            while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
        std::memcpy(buffer, bytes.data(), n);
        return static_cast<uint32>(n);
    }
    size_t n = std::min<size_t>(count, bufferSize);
    for (size_t i = 0; i < n; ++i) {
        char16_t u = units_[begin + i];
        buffer[i] = u <= 0xFF ? static_cast<char>(u) : '?';
    }
    return static_cast<uint32>(n);
}

uint32 Text::Find(const Text& other, uint32 position) const {
    checkErrorRecord();
    if (position > units_.size()) return 0xFFFFFFFFu;
    size_t at = units_.find(other.units_, position);
    return at == std::u16string::npos ? 0xFFFFFFFFu : static_cast<uint32>(at);
}

void Text::Lowercase() {
    checkErrorRecord();
    if (units_.empty()) return;
    icu::UnicodeString s(false, reinterpret_cast<const UChar*>(units_.data()), static_cast<int32_t>(units_.size()));
    icu::UnicodeString lower(s);
    lower.toLower(icu::Locale::getRoot());
    units_.assign(reinterpret_cast<const char16_t*>(lower.getBuffer()), static_cast<size_t>(lower.length()));
}

bool Text::operator==(const Text& other) const {
    checkErrorRecord();
    return units_ == other.units_;
}

// ---------------------------------------------------------------- FixPt

double FixPt::AsFloat() const {
    checkErrorRecord();
    return value_;
}

int32 FixPt::AsLong() const {
    checkErrorRecord();
    if (std::isnan(value_)) return 0;
    if (value_ >= static_cast<double>(std::numeric_limits<int32>::max())) return std::numeric_limits<int32>::max();
    if (value_ <= static_cast<double>(std::numeric_limits<int32>::min())) return std::numeric_limits<int32>::min();
    return static_cast<int32>(value_);
}

bool FixPt::AsBool() const {
    checkErrorRecord();
    return value_ != 0;
}

void FixPt::AssignDouble(double v) {
    checkErrorRecord();
    value_ = v;
}

void FixPt::AssignInt(int32 v) {
    checkErrorRecord();
    value_ = v;
}

// ---------------------------------------------------------------- BinaryData

int32 BinaryData::GetCount() const {
    checkErrorRecord();
    return static_cast<int32>(streams_.size());
}

QuadChar BinaryData::GetType(int32 index) const {
    checkErrorRecord();
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return QuadChar();
    return streams_[static_cast<size_t>(index)].type;
}

uint32 BinaryData::GetSize(int32 index) const {
    checkErrorRecord();
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return 0;
    return static_cast<uint32>(streams_[static_cast<size_t>(index)].bytes.size());
}

errcode BinaryData::GetData(int32 index, uint32 offset, uint32 amount, void* buffer) const {
    checkErrorRecord();
    if (readError_ != 0) return readError_;
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return kErrInvalidArgument;
    const auto& bytes = streams_[static_cast<size_t>(index)].bytes;
    if (offset > bytes.size() || amount > bytes.size() - offset) return kErrInvalidArgument;
    if (amount == 0) return 0;
    if (buffer == nullptr) return kErrInvalidArgument;
    std::memcpy(buffer, bytes.data() + offset, amount);
    return 0;
}

errcode BinaryData::GetFNAMData(Text& filepathlist) const {
    checkErrorRecord();
    const QuadChar fnam('F', 'N', 'A', 'M');
    for (const Stream& s : streams_) {
        if (s.type == fnam) {
            // The name is stored as UTF-8; it ends at its first zero byte.
            std::string name(s.bytes.begin(), s.bytes.end());
            name.resize(std::strlen(name.c_str()));
            filepathlist.setUnits(utf8ToUnits(name.data(), name.size()));
            return 0;
        }
    }
    return kErrInvalidArgument;
}

void BinaryData::AddStream(const QuadChar& type, std::vector<uint8_t> bytes) {
    streams_.push_back(Stream{type, std::move(bytes)});
}

BinaryData BinaryData::fromFile(const std::string& utf8Name, std::vector<uint8_t> bytes) {
    BinaryData data;
    data.AddStream(QuadChar('F', 'N', 'A', 'M'), std::vector<uint8_t>(utf8Name.begin(), utf8Name.end()));
    data.AddStream(QuadChar('F', 'I', 'L', 'E'), std::move(bytes));
    return data;
}

// ---------------------------------------------------------------- Data

int32 Data::GetNativeType() const {
    checkErrorRecord();
    return type_;
}

const Locale& Data::GetLocale() const {
    checkErrorRecord();
    return locale_;
}

const Text& Data::GetAsText() const {
    checkErrorRecord();
    return text_;
}

const FixPt& Data::GetAsNumber() const {
    checkErrorRecord();
    return number_;
}

bool Data::GetAsBoolean() const {
    checkErrorRecord();
    return boolean_;
}

const BinaryData& Data::GetBinaryData() const {
    checkErrorRecord();
    return binary_;
}

errcode Data::SetAsText(const Text& text, const Locale& locale, int32 nativeType) {
    checkErrorRecord();
    type_ = nativeType;
    locale_ = locale;
    text_ = text;
    return 0;
}

void Data::SetAsNumber(const FixPt& number, int32 nativeType) {
    checkErrorRecord();
    type_ = nativeType;
    number_ = number;
    // The host keeps a number's text and truth value at hand as well.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", number_.value_);
    text_.setUnits(utf8ToUnits(buffer, std::strlen(buffer)));
    boolean_ = number_.value_ != 0;
}

void Data::SetAsBoolean(bool value) {
    checkErrorRecord();
    type_ = kDTBoolean;
    boolean_ = value;
    number_ = FixPt(value ? 1 : 0);
    text_.setUnits(value ? u"1" : u"0");
}

void Data::SetBinaryData(const BinaryData& data, bool forceBinaryNativeType) {
    checkErrorRecord();
    binary_ = data;
    if (forceBinaryNativeType || type_ == kDTInvalid) type_ = kDTBinary;
}

// ---------------------------------------------------------------- DataVect

uint32 DataVect::Size() const {
    checkErrorRecord();
    return static_cast<uint32>(items_.size());
}

// A position past the end is a host failure, as the real host reports it.
// Inline, so that a parameter read is one call into this library, not two.
inline const Data& DataVect::item(uint32 position) const {
    checkErrorRecord();
    if (position >= items_.size()) throw std::out_of_range("parameter index out of range");
    return items_[position];
}

const Data& DataVect::At(uint32 position) const { return item(position); }
const Text& DataVect::AtAsText(uint32 position) const { return item(position).text_; }
const FixPt& DataVect::AtAsNumber(uint32 position) const { return item(position).number_; }
bool DataVect::AtAsBoolean(uint32 position) const { return item(position).boolean_; }
const BinaryData& DataVect::AtAsBinaryData(uint32 position) const { return item(position).binary_; }

void DataVect::PushBack(const Data& data) { items_.push_back(data); }

// ---------------------------------------------------------------- ExprEnv

errcode ExprEnv::Evaluate(const Text& expression, Data& result) const {
    checkErrorRecord();
    HostDelegate* d = hostDelegate();
    return d ? d->evaluate(*this, expression, result) : kErrNoDelegate;
}

errcode ExprEnv::RegisterExternalFunction(const QuadChar& pluginId, int16 functionId, const Text& name,
                                          const Text& prototype, int16 minArgs, int16 maxArgs, uint32 flags,
                                          ExtPluginType handler) {
    checkErrorRecord();
    HostDelegate* d = hostDelegate();
    return d ? d->registerFunction(pluginId, functionId, name, prototype, minArgs, maxArgs, flags, handler) : 0;
}

errcode ExprEnv::UnRegisterExternalFunction(const QuadChar& pluginId, int16 functionId) {
    checkErrorRecord();
    HostDelegate* d = hostDelegate();
    return d ? d->unregisterFunction(pluginId, functionId) : 0;
}

errcode ExprEnv::RegisterScriptStep(const QuadChar& pluginId, int16 scriptStepId, const Text& name,
                                    const Text& definition, const Text& description, uint32 flags,
                                    ExtPluginType handler) {
    checkErrorRecord();
    HostDelegate* d = hostDelegate();
    return d ? d->registerScriptStep(pluginId, scriptStepId, name, definition, description, flags, handler) : 0;
}

errcode ExprEnv::UnRegisterScriptStep(const QuadChar& pluginId, int16 scriptStepId) {
    checkErrorRecord();
    HostDelegate* d = hostDelegate();
    return d ? d->unregisterScriptStep(pluginId, scriptStepId) : 0;
}

}  // namespace fmx
