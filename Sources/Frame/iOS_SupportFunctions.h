#pragma once
// Helpers on the host boundary (namespace fmlib): host text to UTF-8, word
// lookup, container streams, results and the last error, and the common
// work of every function handler.
#include <functional>
#include <string>

#include "Platform/FMX/FMX.h"
#include "Sources/Common/Value.h"

class Plugin;

namespace fmlib {

// The whole text as UTF-8, up to a NUL character.
std::string StringFromFmText(const fmx::Text& text);
// The index of the first word equal to text without regard to letter case
// (the host's lower-casing), or -1.
int FindFMTextInArray(const fmx::Text& text, const char* const words[], uint32_t count);
// The index of the largest stream (the first of equal ones) other than the
// file-name stream; the file-name stream when there is no other; -1 when the
// container has no stream.
int32_t findDataStream(const fmx::BinaryData& data);
// Copies the first count bytes of stream index into *buffer, which holds at
// least count bytes; answers the host's error of the read.
fmx::errcode GetBinaryDataFromFMBinary(uint8_t** buffer, uint32_t& count, const fmx::BinaryData& data, int32_t index);

// Code not 0: result "?" and the last error set to code and message.
// Code 0: result the message; the last error reset to 0 and "No error"
// unless keepLastError.
void setLastError(int16_t code, const std::string& message, fmx::Data& result, bool keepLastError);
// Sets the result to the UTF-8 message as text.
void FMResultFromString(const std::string& message, fmx::Data& result);
// The name of the current database file ("Get(FileName)"), or "".
std::string getFilename(const fmx::ExprEnv& environment);

// The work of a function handler: convert the parameters, call the entry
// point of the command layer, and turn the reply into the result and the
// last error. Exceptions end here as a failed call (-80).
enum class HandlerVariant {
    Common,
    AddFileName,         // the database file name is passed after the parameters
    KeepLastErrorOnRead  // a Get of exactly "lastError" / "lastErrorMessage" keeps the last error
};
using EntryPoint = Reply (Plugin::*)(const CommandDict&);
fmx::errcode PerformFunctionCall(EntryPoint entry, HandlerVariant variant, const fmx::ExprEnv& environment,
                                 const fmx::DataVect& parameters, fmx::Data& result);
// Runs body; an exception from it is answered as a failed call: result "?"
// and the last error -80 "Unknown error". Answers 0.
fmx::errcode GuardedCall(fmx::Data& result, const std::function<void()>& body);

// Helpers of the library that the functions do not use.
void FMData2FMData(const fmx::Data& source, fmx::Data& target);
void FMErrCode2FMData(int16_t code, fmx::Data& target);
// Appends to result parameter 0 with, in every match of the pattern
// (parameter 1), the text of capture group i replaced by parameter i + 1.
// Patterns come from scripts: matching runs with a time limit. Answers 0,
// or an error (fewer than three parameters, a pattern that does not compile,
// a match that runs out of time) with result unchanged.
fmx::errcode RegExpPerformSubstitute(fmx::Text& result, const fmx::DataVect& parameters);
fmx::errcode RegExpPerformSubstitute_Impl(fmx::Text& result, const fmx::DataVect& parameters);
std::wstring WStringFromFMText(const fmx::Text& text);
// Replaces the text by the bytes, read in the host's native encoding.
void copyToFMText(const char* bytes, fmx::Text& text);
// Answers the evaluation's error; on success the text holds the file name.
fmx::errcode FillFMTextWithCurrentDatabaseFileName(fmx::Text& text, const fmx::ExprEnv& environment);

}  // namespace fmlib
