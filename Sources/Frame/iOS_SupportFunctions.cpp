#include "Sources/Frame/iOS_SupportFunctions.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Sources/Commands/Plugin.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Frame/ParametersUtilities.h"

namespace fmlib {

namespace {

// Matching steps allowed for a pattern from a script (roughly milliseconds).
constexpr int32_t kRegexTimeLimit = 300;
constexpr fmx::errcode kErrRegexParameters = 960;
constexpr fmx::errcode kErrRegexFailed = 961;

// Whether text is the word, byte for byte (so letter case counts).
template <size_t N>
bool isWord(const std::string& text, const char (&word)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

// Narrows the ASCII units at the start of units[0, size) into out, up to the
// first NUL or non-ASCII unit; answers how many there were.
size_t narrowASCII(const fmx::unichar16* units, size_t size, char* out) {
    size_t n = 0;
    for (; n < size; ++n) {
        const fmx::unichar16 unit = units[n];
        if (unit == 0 || unit >= 0x80) break;
        out[n] = static_cast<char>(unit);
    }
    return n;
}

// Appends units[0, size), up to a NUL, to utf8 through ICU. Three bytes a
// unit cover every character (a surrogate pair takes four bytes for two
// units); a lone surrogate has no UTF-8 form and becomes U+FFFD.
void appendUTF8(std::string& utf8, const fmx::unichar16* units, size_t size) {
    constexpr size_t kMost = std::numeric_limits<int32_t>::max() / 3;
    const size_t length = std::min<size_t>(std::find(units, units + size, u'\0') - units, kMost);
    const size_t start = utf8.size();
    utf8.resize(start + length * 3);
    int32_t produced = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data() + start, static_cast<int32_t>(length * 3), &produced, units,
                       static_cast<int32_t>(length), 0xFFFD, nullptr, &status);
    utf8.resize(start + (U_SUCCESS(status) ? static_cast<size_t>(produced) : 0));
}

}  // namespace

std::string StringFromFmText(const fmx::Text& text) {
    const uint32_t size = text.GetSize();
    if (size == 0) return {};
    // ASCII, as selectors, names and most values are, is one byte a unit and
    // needs no conversion; short texts are read on the stack.
    constexpr uint32_t kShort = 64;
    if (size <= kShort) {
        fmx::unichar16 units[kShort];
        text.GetUnicode(units, 0, size);
        char ascii[kShort];
        const size_t n = narrowASCII(units, size, ascii);
        std::string utf8(ascii, n);
        if (n < size && units[n] != 0) appendUTF8(utf8, units + n, size - n);
        return utf8;
    }
    std::u16string units(size, u'\0');
    text.GetUnicode(units.data(), 0, size);
    std::string utf8(size, '\0');
    const size_t n = narrowASCII(units.data(), size, utf8.data());
    utf8.resize(n);
    if (n < size && units[n] != 0) appendUTF8(utf8, units.data() + n, size - n);
    return utf8;
}

int FindFMTextInArray(const fmx::Text& text, const char* const words[], uint32_t count) {
    fmx::Text lowered;
    lowered.AppendText(text, 0, 0xFFFFFFFFu);
    lowered.Lowercase();
    for (uint32_t i = 0; i < count; ++i) {
        fmx::Text word;
        word.Assign(words[i], fmx::Text::kEncoding_Native);
        word.Lowercase();
        if (lowered == word) return static_cast<int>(i);
    }
    return -1;
}

int32_t findDataStream(const fmx::BinaryData& data) {
    const int32_t count = data.GetCount();
    if (count <= 0) return -1;
    // The file-name stream holds the name, not the data: a long name on a
    // small file must not become the data. It is taken only when the
    // container holds nothing else.
    const fmx::QuadChar fileName('F', 'N', 'A', 'M');
    int32_t bestIndex = -1;
    int64_t bestSize = -1;
    int32_t nameIndex = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (data.GetType(i) == fileName) {
            if (nameIndex < 0) nameIndex = i;
            continue;
        }
        const int64_t size = data.GetSize(i);
        if (bestSize < size) {
            bestIndex = i;
            bestSize = size;
        }
    }
    return bestIndex >= 0 ? bestIndex : nameIndex;
}

fmx::errcode GetBinaryDataFromFMBinary(uint8_t** buffer, uint32_t& count, const fmx::BinaryData& data, int32_t index) {
    return data.GetData(index, 0, count, buffer ? *buffer : nullptr);
}

void FMResultFromString(const std::string& message, fmx::Data& result) {
    fmx::Text text;
    ParametersUtilities::assignUTF8(text, message);
    result.SetAsText(text, result.GetLocale(), fmx::Data::kDTText);
}

void setLastError(int16_t code, const std::string& message, fmx::Data& result, bool keepLastError) {
    if (code != 0) {
        FMResultFromString("?", result);
        Plugin::shared().setLastError(code, message);
        return;
    }
    FMResultFromString(message, result);
    if (!keepLastError) Plugin::shared().setLastError(0, std::string("No error"));
}

std::string getFilename(const fmx::ExprEnv& environment) {
    fmx::Text expression;
    expression.Assign("Get(FileName)", fmx::Text::kEncoding_UTF8);
    fmx::Data value;
    if (environment.Evaluate(expression, value) != 0) return {};
    fmx::Text name;
    name.AppendText(value.GetAsText());
    return StringFromFmText(name);
}

namespace {

// Nothing may unwind into the host: an exception is answered as a failed
// call. The last error goes first, since setting the result is itself a
// host call that may fail again.
void answerUnknownError(fmx::Data& result) {
    const Result unknown = PluginErrorsTable::Value(PluginErrors::kUnknownError);
    Plugin::shared().setLastError(unknown.code, unknown.text);
    try {
        FMResultFromString("?", result);
    } catch (...) {
    }
}

// A Get keeps the last error when its one parameter is exactly one of the
// two last-error selectors. The parameter's text is read from the command
// dictionary, so the selector is converted once; a parameter that is not a
// text fails the Get, which then sets the last error whatever the flag.
bool keepsLastError(const fmx::DataVect& parameters, const CommandDict& dict) {
    if (parameters.Size() != 1 || dict.size() != 1) return false;
    const std::string* selector = std::get_if<std::string>(&dict.begin()->second);
    return selector && (isWord(*selector, "lastError") || isWord(*selector, "lastErrorMessage"));
}

void performCall(EntryPoint entry, HandlerVariant variant, const fmx::ExprEnv& environment,
                 const fmx::DataVect& parameters, fmx::Data& result) {
    std::optional<CommandDict> dict = ParametersUtilities::convertFMParametersToObjC(parameters);
    if (!dict) {
        const Result wrong = PluginErrorsTable::Value(PluginErrors::kWrongParameters);
        setLastError(static_cast<int16_t>(wrong.code), wrong.text, result, true);
        return;
    }
    const bool keep = variant != HandlerVariant::KeepLastErrorOnRead || keepsLastError(parameters, *dict);
    if (variant == HandlerVariant::AddFileName) {
        const std::string key = paramKey(static_cast<long>(dict->size()));
        (*dict)[key] = getFilename(environment);
    }
    const Reply reply = (Plugin::shared().*entry)(*dict);
    const int16_t code = static_cast<int16_t>(reply.error_code);
    // The message travels as a zero-terminated byte string. It is searched
    // inline: for the short replies of most calls a library call would cost
    // more than the search.
    const std::string& message = reply.return_message;
    const auto zero = std::find(message.begin(), message.end(), '\0');
    if (zero == message.end()) {
        setLastError(code, message, result, keep);
    } else {
        setLastError(code, std::string(message.begin(), zero), result, keep);
    }
}

}  // namespace

fmx::errcode GuardedCall(fmx::Data& result, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        answerUnknownError(result);
    }
    return 0;
}

fmx::errcode PerformFunctionCall(EntryPoint entry, HandlerVariant variant, const fmx::ExprEnv& environment,
                                 const fmx::DataVect& parameters, fmx::Data& result) {
    // Called directly rather than through GuardedCall: this is every call's
    // path, and a std::function would cost an allocation per call.
    try {
        performCall(entry, variant, environment, parameters, result);
    } catch (...) {
        answerUnknownError(result);
    }
    return 0;
}

// ---------------------------------------------------------------- unused helpers

void FMData2FMData(const fmx::Data& source, fmx::Data& target) {
    switch (source.GetNativeType()) {
    case fmx::Data::kDTText: target.SetAsText(source.GetAsText(), source.GetLocale(), fmx::Data::kDTText); break;
    case fmx::Data::kDTNumber:
    case fmx::Data::kDTBoolean: target.SetAsNumber(source.GetAsNumber(), fmx::Data::kDTNumber); break;
    case fmx::Data::kDTDate:
    case fmx::Data::kDTTime:
    case fmx::Data::kDTTimeStamp:
        // The stand-in keeps dates and times as their number.
        target.SetAsNumber(source.GetAsNumber(), source.GetNativeType());
        break;
    case fmx::Data::kDTBinary: target.SetBinaryData(source.GetBinaryData(), true); break;
    default: break;
    }
}

void FMErrCode2FMData(int16_t code, fmx::Data& target) { target.SetAsNumber(fmx::FixPt(code, 16)); }

fmx::errcode RegExpPerformSubstitute(fmx::Text& result, const fmx::DataVect& parameters) {
    return RegExpPerformSubstitute_Impl(result, parameters);
}

fmx::errcode RegExpPerformSubstitute_Impl(fmx::Text& result, const fmx::DataVect& parameters) {
    if (parameters.Size() <= 2) return kErrRegexParameters;
    const std::u16string& subjectUnits = parameters.AtAsText(0).units();
    const std::u16string& patternUnits = parameters.AtAsText(1).units();
    std::vector<std::u16string> replacements;
    for (uint32_t i = 2; i < parameters.Size(); ++i) replacements.push_back(parameters.AtAsText(i).units());

    const icu::UnicodeString subject(false, subjectUnits.data(), static_cast<int32_t>(subjectUnits.size()));
    const icu::UnicodeString pattern(false, patternUnits.data(), static_cast<int32_t>(patternUnits.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(pattern, subject, 0, status);
    if (U_FAILURE(status)) return kErrRegexFailed;
    matcher.setTimeLimit(kRegexTimeLimit, status);
    if (U_FAILURE(status)) return kErrRegexFailed;

    std::u16string out;
    auto append = [&](int32_t from, int32_t to) {
        if (to > from) out.append(subjectUnits, static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    int32_t last = 0;
    const int32_t groups = matcher.groupCount();
    while (matcher.find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher.start(status);
        const int32_t end = matcher.end(status);
        append(last, start);
        int32_t cursor = start;
        for (int32_t g = 1; g <= groups && static_cast<size_t>(g) <= replacements.size(); ++g) {
            const int32_t gs = matcher.start(g, status);
            const int32_t ge = matcher.end(g, status);
            if (U_FAILURE(status)) break;
            // Unmatched groups and groups inside one already replaced stay.
            if (gs < 0 || gs < cursor) continue;
            append(cursor, gs);
            out += replacements[static_cast<size_t>(g - 1)];
            cursor = ge;
        }
        append(cursor, end);
        last = end;
    }
    if (U_FAILURE(status)) return kErrRegexFailed;  // out of time, among others
    append(last, static_cast<int32_t>(subjectUnits.size()));

    fmx::Text substituted;
    substituted.AssignUnicodeWithLength(out.data(), static_cast<uint32_t>(out.size()));
    result.AppendText(substituted);
    return 0;
}

std::wstring WStringFromFMText(const fmx::Text& text) {
    const uint32_t size = text.GetSize();
    if (size == 0) return {};
    std::vector<fmx::unichar16> units(size);
    text.GetUnicode(units.data(), 0, size);
    std::wstring wide;
    wide.reserve(size);
    for (fmx::unichar16 u : units) {
        if (u == 0) break;
        wide.push_back(static_cast<wchar_t>(u));
    }
    return wide;
}

void copyToFMText(const char* bytes, fmx::Text& text) { text.Assign(bytes ? bytes : "", fmx::Text::kEncoding_Native); }

fmx::errcode FillFMTextWithCurrentDatabaseFileName(fmx::Text& text, const fmx::ExprEnv& environment) {
    fmx::Text expression;
    expression.Assign("Get(FileName)", fmx::Text::kEncoding_UTF8);
    fmx::Data value;
    const fmx::errcode error = environment.Evaluate(expression, value);
    if (error != 0) return error;
    text.DeleteText(0);
    text.AppendText(value.GetAsText());
    return 0;
}

}  // namespace fmlib
