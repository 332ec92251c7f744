/*
 * Plays the host's side of the plug-in interface inside the test process. Messages travel in one
 * reused call record through FMExternCallProc, and the plug-in answers by calling back into the
 * delegate methods, which log the request and then keep or refuse the handler. Tests look handlers
 * up by id and run them with a vector of parameters. The mutex guards the tables, the log and the
 * settable answers, and it is released before plug-in code runs, since that code can call back in
 * here.
 */
#include "tests/support/FakeHost.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <atomic>
#include <stdexcept>

#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"

namespace {
// Lets the static startScript find the live instance, since its signature carries no host pointer.
// It is null while no FakeHost exists.
std::atomic<FakeHost*> gCurrentHost{nullptr};
const char16_t kInitText[] = u"FakeHost";
}  // namespace

FakeHost::FakeHost() {
    gCurrentHost.store(this);
    fmx::setHostDelegate(this);
}

FakeHost::~FakeHost() {
    fmx::setHostDelegate(nullptr);
    // From here on startScript answers 1 instead of touching a destroyed host.
    gCurrentHost.store(nullptr);
}

// Builds the record from zero for each message, so no parameter or result of the previous one
// remains. The mutex is not held here: registrations made during the call lock it on the same
// thread, and std::mutex is not recursive.
void FakeHost::send(uint8_t message, uint8_t parm1, uintptr_t parm2, uintptr_t parm3, intptr_t result) {
    record_ = FMX_ExternCallStruct{};
    record_.extnVersion = hostVersion_;
    record_.whichCall = message;
    record_.parm1 = parm1;
    record_.parm2 = parm2;
    record_.parm3 = parm3;
    record_.result = result;
    record_.cStartScript = &FakeHost::startScript;
    FMExternCallProc(&record_);
}

intptr_t FakeHost::sendInit(uint16_t hostVersion) {
    // Stored before sending, because send copies it into the record.
    hostVersion_ = hostVersion;
    send(kFMXT_Init, 0, reinterpret_cast<uintptr_t>(kInitText));
    // The answer is whatever the plug-in left in the record's result field, which send had set to
    // 0.
    return record_.result;
}

void FakeHost::sendIdle(uint8_t level) { send(kFMXT_Idle, level); }
void FakeHost::sendShutdown() { send(kFMXT_Shutdown); }
void FakeHost::sendPreferences() { send(kFMXT_DoAppPreferences); }

// The buffer's address goes in through the result field and its size through parm3, counted in
// UTF-16 units and not bytes: a size of 8 means 16 bytes. Units that still hold the fill value
// show a test how far the plug-in wrote.
std::vector<char16_t> FakeHost::getString(uint8_t id, uint32_t size, char16_t fill) {
    std::vector<char16_t> buffer(size, fill);
    send(kFMXT_GetString, id, 0, size, reinterpret_cast<intptr_t>(buffer.data()));
    return buffer;
}

std::string FakeHost::invoke(fmx::ExtPluginType handler, int16_t id, const std::vector<fmx::Data>& parameters) {
    if (handler == nullptr) {
        ADD_FAILURE() << "nothing registered under id " << id;
        return {};
    }
    fmx::DataVect vect;
    for (const fmx::Data& d : parameters) vect.PushBack(d);
    fmx::ExprEnv env;
    fmx::Data result;
    // Runs without the lock, because a handler may come back through evaluate or startScript,
    // which take it. The lock below only covers storing the outcome.
    const fmx::errcode answer = handler(id, env, vect, result);
    std::lock_guard<std::mutex> lock(mutex_);
    lastAnswer_ = answer;
    lastResult_ = result;
    // The text is returned even when the handler answered an error, so a test that cares checks
    // lastAnswer() as well.
    return fh::utf8(result.text().units());
}

// Copies the handler out in an inner scope so that the lock is gone before invoke, which locks
// again itself. An unknown id leaves the handler null, and invoke turns that into a test failure.
std::string FakeHost::call(int16_t functionId, const std::vector<fmx::Data>& parameters) {
    fmx::ExtPluginType handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = functions_.find(functionId);
        if (it != functions_.end()) handler = it->second;
    }
    return invoke(handler, functionId, parameters);
}

std::string FakeHost::callStep(int16_t stepId, const std::vector<fmx::Data>& parameters) {
    fmx::ExtPluginType handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = steps_.find(stepId);
        if (it != steps_.end()) handler = it->second;
    }
    // A script step calls the handler of its function.
    return invoke(handler, static_cast<int16_t>(stepId - 200), parameters);
}

// Takes effect at the next registration of the id; a handler that is already registered stays
// callable.
void FakeHost::refuseFunction(int16_t id, fmx::errcode error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error == 0) refusedFunctions_.erase(id);
    else refusedFunctions_[id] = error;
}

void FakeHost::refuseStep(int16_t id, fmx::errcode error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error == 0) refusedSteps_.erase(id);
    else refusedSteps_[id] = error;
}

// Stays in force for the life of this host, as nothing removes the mark.
void FakeHost::throwOnFunction(int16_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    throwingFunctions_[id] = true;
}

void FakeHost::setFileName(const std::string& utf8Name) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileName_ = utf8Name;
}

void FakeHost::setFileNameError(fmx::errcode error) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileNameError_ = error;
}

void FakeHost::setScriptStartAnswer(fmx::errcode answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    scriptStartAnswer_ = answer;
}

std::vector<FakeHost::Event> FakeHost::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void FakeHost::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

bool FakeHost::isFunctionRegistered(int16_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return functions_.count(id) != 0;
}

bool FakeHost::isStepRegistered(int16_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_.count(id) != 0;
}

std::vector<FakeHost::ScriptStart> FakeHost::startedScripts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

void FakeHost::clearStartedScripts() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.clear();
}

int FakeHost::evaluations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return evaluations_;
}

// Logs the attempt before deciding on it, so refused and throwing registrations show up in log()
// too. Only an accepted one stores its handler, and registering the same id again replaces the
// earlier handler.
fmx::errcode FakeHost::registerFunction(const fmx::QuadChar& pluginId, fmx::int16 functionId, const fmx::Text& name,
                                        const fmx::Text& prototype, fmx::int16 minArgs, fmx::int16 maxArgs,
                                        fmx::uint32 flags, fmx::ExtPluginType handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(Event{Kind::RegisterFunction, functionId, fh::utf8(name.units()), fh::utf8(prototype.units()),
                         minArgs, maxArgs, flags, "", pluginId.str()});
    // Tested before the refusals, so an id marked for both throws. The lock guard releases the
    // mutex on the way out.
    if (throwingFunctions_.count(functionId)) throw std::runtime_error("host failed");
    auto refused = refusedFunctions_.find(functionId);
    if (refused != refusedFunctions_.end()) return refused->second;
    functions_[functionId] = handler;
    return 0;
}

fmx::errcode FakeHost::unregisterFunction(const fmx::QuadChar& pluginId, fmx::int16 functionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(Event{Kind::UnregisterFunction, functionId, "", "", 0, 0, 0, "", pluginId.str()});
    // erase returns how many entries it removed, so a known id answers 0 and an unknown one 1. A
    // function that was refused was not stored, and unregistering it therefore answers 1.
    return functions_.erase(functionId) ? 0 : 1;
}

// Works like registerFunction but has no throwing case. Steps have no argument counts, so the
// event carries 0 for both.
fmx::errcode FakeHost::registerScriptStep(const fmx::QuadChar& pluginId, fmx::int16 stepId, const fmx::Text& name,
                                          const fmx::Text& definition, const fmx::Text& description, fmx::uint32 flags,
                                          fmx::ExtPluginType handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(Event{Kind::RegisterStep, stepId, fh::utf8(name.units()), fh::utf8(definition.units()), 0, 0, flags,
                         fh::utf8(description.units()), pluginId.str()});
    auto refused = refusedSteps_.find(stepId);
    if (refused != refusedSteps_.end()) return refused->second;
    steps_[stepId] = handler;
    return 0;
}

fmx::errcode FakeHost::unregisterScriptStep(const fmx::QuadChar& pluginId, fmx::int16 stepId) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(Event{Kind::UnregisterStep, stepId, "", "", 0, 0, 0, "", pluginId.str()});
    return steps_.erase(stepId) ? 0 : 1;
}

// Counts every request, including those answered with an error. The name is copied under the lock
// and converted after it is released.
fmx::errcode FakeHost::evaluate(const fmx::ExprEnv&, const fmx::Text& expression, fmx::Data& result) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++evaluations_;
        // An exact comparison of units: other letter case or an added blank also answers 1. This
        // test comes before the settable error, which thus affects only the file name.
        if (expression.units() != u"Get(FileName)") return 1;
        if (fileNameError_ != 0) return fileNameError_;
        name = fileName_;
    }
    fmx::Text text;
    text.setUnits(fh::utf16(name));
    result.SetAsText(text, result.GetLocale(), fmx::Data::kDTText);
    return 0;
}

// Null pointers are recorded as empty strings. The start is recorded even when the settable answer
// is an error, so startedScripts() lists attempts and not successes.
fmx::errcode FakeHost::startScript(const fmx::Text* fileName, const fmx::Text* scriptName, uint8_t control,
                                   const fmx::Data* parameter) {
    FakeHost* host = gCurrentHost.load();
    if (host == nullptr) return 1;
    ScriptStart start{fileName ? fh::utf8(fileName->units()) : "", scriptName ? fh::utf8(scriptName->units()) : "",
                      parameter ? fh::utf8(parameter->text().units()) : "", control};
    std::lock_guard<std::mutex> lock(host->mutex_);
    host->started_.push_back(std::move(start));
    return host->scriptStartAnswer_;
}

namespace fh {

std::u16string utf16(const std::string& utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    // ICU's buffer need not end in a null unit, so the length is passed along. The cast covers ICU
    // builds whose unit type is not char16_t.
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// ICU writes U+FFFD for a lone surrogate, so such units do not survive a round trip through UTF-8.
std::string utf8(const std::u16string& units) {
    std::string out;
    icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
    return out;
}

std::string utf8(const fmx::Text& text) { return utf8(text.units()); }

// Sets the units directly with no conversion, which keeps malformed UTF-16 intact on its way to
// the plug-in.
fmx::Data text16(const std::u16string& units) {
    fmx::Text t;
    t.setUnits(units);
    fmx::Data d;
    d.SetAsText(t, fmx::Locale(), fmx::Data::kDTText);
    return d;
}

fmx::Data text(const std::string& utf8Text) { return text16(utf16(utf8Text)); }

fmx::Data number(double value) {
    fmx::Data d;
    d.SetAsNumber(fmx::FixPt(value));
    return d;
}

fmx::Data boolean(bool value) {
    fmx::Data d;
    d.SetAsBoolean(value);
    return d;
}

fmx::Data container(const fmx::BinaryData& data) {
    fmx::Data d;
    d.SetBinaryData(data, true);
    return d;
}

fmx::Data file(const std::string& utf8Name, std::vector<uint8_t> bytes) {
    return container(fmx::BinaryData::fromFile(utf8Name, std::move(bytes)));
}

// Sets only the type of a fresh value, so date() is given no actual date.
fmx::Data ofType(int32_t nativeType) {
    fmx::Data d;
    d.SetNativeTypeForTest(nativeType);
    return d;
}

fmx::Data date() { return ofType(fmx::Data::kDTDate); }

}  // namespace fh
