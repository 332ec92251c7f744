#pragma once
// Stand-in of the host's plug-in interface: the value types the host hands a
// plug-in (texts, numbers, containers, parameter lists), the calculation
// environment with function and script-step registration, and the call record
// of FMExternCallProc. The host side (what registration and evaluation answer)
// is supplied by whoever plays the host, through fmx::HostDelegate.
//
// Every host call ends with an error record; a recorded code 1 throws
// std::bad_alloc and code 2 a std::exception, as the real host's wrappers do.
// fmx::HostFaults lets a test make host calls fail that way.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fmx {

using errcode = int16_t;
using uint16 = uint16_t;
using int16 = int16_t;
using uint32 = uint32_t;
using int32 = int32_t;
using unichar16 = char16_t;

class Text;
class Data;
class DataVect;
class ExprEnv;
class BinaryData;

// Four characters, such as a plug-in id or a container stream type.
class QuadChar {
public:
    QuadChar() = default;
    QuadChar(char c0, char c1, char c2, char c3) : c_{c0, c1, c2, c3} {}
    char operator[](int i) const { return c_[i]; }
    bool operator==(const QuadChar&) const = default;
    std::string str() const { return std::string(c_, 4); }

private:
    char c_[4] = {0, 0, 0, 0};
};

class Locale {
public:
    Locale() = default;
    bool operator==(const Locale&) const = default;
};

// A host text: UTF-16 code units. Styles are not modelled.
class Text {
public:
    enum Encoding : int32 { kEncoding_Native = 0, kEncoding_UTF8 = 1 };
    Text() = default;
    // Replaces the content by a zero-terminated byte string in the given
    // encoding (0: the host's native encoding, here Latin-1; 1: UTF-8).
    void Assign(const char* s, int32 encoding = kEncoding_Native);
    void AssignUnicode(const unichar16* s);  // zero-terminated
    void AssignUnicodeWithLength(const unichar16* s, uint32 length);
    void AppendText(const Text& other, uint32 position = 0, uint32 size = 0xFFFFFFFFu);
    void DeleteText(uint32 position, uint32 size = 0xFFFFFFFFu);
    uint32 GetSize() const;
    void GetUnicode(unichar16* buffer, uint32 position, uint32 size) const;
    // Writes at most bufferSize bytes of the units [position, position+size)
    // in the encoding; answers the bytes written.
    uint32 GetBytes(char* buffer, uint32 bufferSize, uint32 position = 0, uint32 size = 0xFFFFFFFFu,
                    int32 encoding = kEncoding_UTF8) const;
    uint32 Find(const Text& other, uint32 position) const;  // 0xFFFFFFFF when absent
    void Lowercase();
    bool operator==(const Text& other) const;
    bool operator!=(const Text& other) const { return !(*this == other); }

    // Stand-in conveniences for the host side and tests.
    const std::u16string& units() const { return units_; }
    void setUnits(std::u16string u) { units_ = std::move(u); }

private:
    std::u16string units_;
};

// A host fixed-point number (held as a double here).
class FixPt {
public:
    FixPt() = default;
    explicit FixPt(double v, int32 precision = 16) : value_(v), precision_(precision) {}
    double AsFloat() const;
    int32 AsLong() const;
    bool AsBool() const;
    void AssignDouble(double v);
    void AssignInt(int32 v);
    int32 GetPrecision() const { return precision_; }

private:
    friend class Data;
    double value_ = 0;
    int32 precision_ = 16;
};

// A container: ordered streams, each a four-character type and bytes.
class BinaryData {
public:
    BinaryData() = default;
    int32 GetCount() const;
    QuadChar GetType(int32 index) const;
    uint32 GetSize(int32 index) const;  // bytes of the stream
    // Copies amount bytes of stream index from offset into buffer.
    errcode GetData(int32 index, uint32 offset, uint32 amount, void* buffer) const;
    // The file name of the FNAM stream, if any.
    errcode GetFNAMData(Text& filepathlist) const;

    // Stand-in: building containers on the host side and in tests.
    void AddStream(const QuadChar& type, std::vector<uint8_t> bytes);
    // A file container as the host makes it: an FNAM stream with the name
    // and a FILE stream with the bytes.
    static BinaryData fromFile(const std::string& utf8Name, std::vector<uint8_t> bytes);
    // Stand-in: makes every GetData of this container answer the error.
    void SetReadErrorForTest(errcode error) { readError_ = error; }

private:
    struct Stream {
        QuadChar type;
        std::vector<uint8_t> bytes;
    };
    std::vector<Stream> streams_;
    errcode readError_ = 0;
};

// A host value with its native type.
class Data {
public:
    enum DataType : int32 {
        kDTInvalid = 0,
        kDTText = 1,
        kDTNumber = 2,
        kDTDate = 3,
        kDTTime = 4,
        kDTTimeStamp = 5,
        kDTBinary = 6,
        kDTBoolean = 7
    };
    Data() = default;
    int32 GetNativeType() const;
    const Locale& GetLocale() const;
    const Text& GetAsText() const;
    const FixPt& GetAsNumber() const;
    bool GetAsBoolean() const;
    const BinaryData& GetBinaryData() const;
    errcode SetAsText(const Text& text, const Locale& locale, int32 nativeType = kDTText);
    void SetAsNumber(const FixPt& number, int32 nativeType = kDTNumber);
    void SetAsBoolean(bool value);
    void SetBinaryData(const BinaryData& data, bool forceBinaryNativeType = true);
    // Stand-in: a value of any native type (a date, say) for tests, and the
    // host side's own view of the value (not host calls of the plug-in).
    void SetNativeTypeForTest(int32 type) { type_ = type; }
    int32 nativeType() const { return type_; }
    const Text& text() const { return text_; }

private:
    friend class DataVect;
    int32 type_ = kDTInvalid;
    Locale locale_;
    Text text_;
    FixPt number_;
    bool boolean_ = false;
    BinaryData binary_;
};

// The parameter list of one call, 0-based.
class DataVect {
public:
    DataVect() = default;
    uint32 Size() const;
    const Data& At(uint32 position) const;
    const Text& AtAsText(uint32 position) const;
    const FixPt& AtAsNumber(uint32 position) const;
    bool AtAsBoolean(uint32 position) const;
    const BinaryData& AtAsBinaryData(uint32 position) const;
    // The host side builds the list; this is not a host call of the plug-in.
    void PushBack(const Data& data);

private:
    const Data& item(uint32 position) const;
    std::vector<Data> items_;
};

using TextUniquePtr = std::unique_ptr<Text>;
using DataUniquePtr = std::unique_ptr<Data>;
using QuadCharUniquePtr = std::unique_ptr<QuadChar>;
using FixPtUniquePtr = std::unique_ptr<FixPt>;
using BinaryDataUniquePtr = std::unique_ptr<BinaryData>;

// Handler of an external function or script step.
using ExtPluginType = errcode (*)(int16 functionId, const ExprEnv& env, const DataVect& parms, Data& result);

// The calculation environment of a call.
class ExprEnv {
public:
    ExprEnv() = default;
    // Evaluates a calculation in this environment (the plug-in asks for
    // "Get(FileName)"); answers 0 when it evaluated.
    errcode Evaluate(const Text& expression, Data& result) const;

    static errcode RegisterExternalFunction(const QuadChar& pluginId, int16 functionId, const Text& name,
                                            const Text& prototype, int16 minArgs, int16 maxArgs, uint32 flags,
                                            ExtPluginType handler);
    static errcode UnRegisterExternalFunction(const QuadChar& pluginId, int16 functionId);
    static errcode RegisterScriptStep(const QuadChar& pluginId, int16 scriptStepId, const Text& name,
                                      const Text& definition, const Text& description, uint32 flags,
                                      ExtPluginType handler);
    static errcode UnRegisterScriptStep(const QuadChar& pluginId, int16 scriptStepId);

    // Stand-in: the host may tag an environment (for instance with a file).
    void setTag(uintptr_t tag) { tag_ = tag; }
    uintptr_t tag() const { return tag_; }

private:
    uintptr_t tag_ = 0;
};

// What the host answers. The host program and tests install one; without
// one, registrations answer 0 and evaluation answers an error.
class HostDelegate {
public:
    virtual ~HostDelegate() = default;
    virtual errcode registerFunction(const QuadChar& pluginId, int16 functionId, const Text& name,
                                     const Text& prototype, int16 minArgs, int16 maxArgs, uint32 flags,
                                     ExtPluginType handler) = 0;
    virtual errcode unregisterFunction(const QuadChar& pluginId, int16 functionId) = 0;
    virtual errcode registerScriptStep(const QuadChar& pluginId, int16 stepId, const Text& name, const Text& definition,
                                       const Text& description, uint32 flags, ExtPluginType handler) = 0;
    virtual errcode unregisterScriptStep(const QuadChar& pluginId, int16 stepId) = 0;
    virtual errcode evaluate(const ExprEnv& env, const Text& expression, Data& result) = 0;
};
void setHostDelegate(HostDelegate* delegate);  // nullptr removes it
HostDelegate* hostDelegate();

// Fault injection: the next `count` host calls end with the given error
// record code (1 throws std::bad_alloc, 2 std::exception).
namespace HostFaults {
void failNextCalls(int code, int count = 1);
void clear();
}  // namespace HostFaults

}  // namespace fmx

extern "C" {

// The host's script-start callback: (database file name, script name,
// control, parameter) answers 0 when the script was started.
typedef fmx::errcode (*FMX_StartScriptCall)(const fmx::Text* fileName, const fmx::Text* scriptName, uint8_t control,
                                            const fmx::Data* parameter);

enum FMX_ExternCallSwitch : uint8_t {
    kFMXT_Init = 0,
    kFMXT_Idle = 1,
    kFMXT_External = 3,
    kFMXT_Shutdown = 4,
    kFMXT_DoAppPreferences = 5,
    kFMXT_GetString = 7
};

// The call record the host passes with every message.
struct FMX_ExternCallStruct {
    uint16_t extnVersion = 0;  // host plug-in API version
    uint8_t whichCall = 0;     // the message
    uint8_t parm1 = 0;         // idle level, string id
    uintptr_t parm2 = 0;       // init: address of a 16-bit text
    uintptr_t parm3 = 0;       // get string: buffer size in UTF-16 units
    intptr_t result = 0;       // init: the answer; get string: buffer address
    FMX_StartScriptCall cStartScript = nullptr;
};

typedef void (*FMX_ExternCallProc)(FMX_ExternCallStruct* pb);
}
