#include "Simulator/Host/HostRuntime.h"

#include <dlfcn.h>

#include <atomic>
#include <exception>

#include "Platform/Foundation/NSBundle.h"
#include "Simulator/Host/CalcParser.h"

namespace host {
namespace {

// The runtime whose script-start callback is live. The callback is a plain
// C function pointer in the call record, so it finds its host through this.
std::atomic<HostRuntime*> gActiveRuntime{nullptr};

// The bundle identifier of the plug-in module.
constexpr const char* kPluginBundleIdentifier = "com.orvitane.plugin";

// What the host answers for an expression it cannot evaluate.
constexpr fmx::errcode kCalculationError = 1200;

std::string toUtf8(const fmx::Text& text) { return utf16ToUtf8(text.units()); }

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "Get(FileName)" in any spacing and letter case.
bool isGetFileName(const std::string& expression) {
    std::string compact;
    for (char c : expression)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    return sameNameIgnoringCase(compact, "Get(FileName)");
}

}  // namespace

std::string dataAsText(const fmx::Data& data) {
    // The host's own view of the value (numbers and booleans keep their text
    // form beside the value), so no host call of the plug-in is involved.
    switch (data.nativeType()) {
    case fmx::Data::kDTInvalid: return {};
    case fmx::Data::kDTBinary: {
        fmx::Text name;
        data.GetBinaryData().GetFNAMData(name);
        return toUtf8(name);
    }
    default: return toUtf8(data.text());
    }
}

HostRuntime::HostRuntime(Options options) : options_(std::move(options)) {}

HostRuntime::~HostRuntime() {
    if (fmx::hostDelegate() == this) fmx::setHostDelegate(nullptr);
    HostRuntime* self = this;
    gActiveRuntime.compare_exchange_strong(self, nullptr);
    // The module stays loaded: its static objects may still be referenced
    // by work on other threads until the process ends.
}

bool HostRuntime::load(std::string& error) {
    module_ = dlopen(options_.pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + options_.pluginPath + ": " + (why ? why : "unknown error");
        return false;
    }
    entry_ = reinterpret_cast<FMX_ExternCallProc>(dlsym(module_, "FMExternCallProc"));
    if (entry_ == nullptr) {
        error = options_.pluginPath + " does not export FMExternCallProc";
        return false;
    }
    // The plug-in's bundle: its resources lie beside the module, as the
    // build puts them.
    const std::size_t slash = options_.pluginPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : options_.pluginPath.substr(0, slash);
    Foundation::NSBundle::registerBundle(kPluginBundleIdentifier, folder + "/Resources");
    fmx::setHostDelegate(this);
    gActiveRuntime.store(this);
    return true;
}

FMX_ExternCallStruct HostRuntime::makeRecord(uint8_t message) const {
    FMX_ExternCallStruct record;
    record.extnVersion = options_.hostVersion;
    record.whichCall = message;
    record.cStartScript = &HostRuntime::startScript;
    return record;
}

void HostRuntime::send(FMX_ExternCallStruct& record) {
    if (entry_ == nullptr) return;
    try {
        entry_(&record);
    } catch (...) {
        // The plug-in must not let exceptions out; if one does, the host
        // treats the message as unanswered rather than ending.
    }
}

std::intptr_t HostRuntime::init() {
    static const char16_t kHostName[] = u"orvitane-host";
    FMX_ExternCallStruct record = makeRecord(kFMXT_Init);
    record.parm2 = reinterpret_cast<uintptr_t>(kHostName);
    send(record);
    initAnswer_ = record.result;
    shutDown_ = false;
    return initAnswer_;
}

void HostRuntime::idle(uint8_t level) {
    FMX_ExternCallStruct record = makeRecord(kFMXT_Idle);
    record.parm1 = level;
    send(record);
}

void HostRuntime::shutdown() {
    FMX_ExternCallStruct record = makeRecord(kFMXT_Shutdown);
    send(record);
    shutDown_ = true;
}

std::u16string HostRuntime::getString(uint8_t id, fmx::uint32 size) {
    std::vector<char16_t> buffer(std::size_t(size) + 1, u'\0');
    FMX_ExternCallStruct record = makeRecord(kFMXT_GetString);
    record.parm1 = id;
    record.parm3 = size;
    record.result = reinterpret_cast<intptr_t>(buffer.data());
    send(record);
    std::u16string answer;
    for (fmx::uint32 i = 0; i < size && buffer[i] != u'\0'; ++i) answer += buffer[i];
    return answer;
}

std::optional<Registration> HostRuntime::lookup(const std::string& name) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : registrations_)
        if (sameNameIgnoringCase(r.name, name)) return r;
    return std::nullopt;
}

bool HostRuntime::isRegistered(const std::string& name) const { return lookup(name).has_value(); }

std::vector<Registration> HostRuntime::registered() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

CallOutcome HostRuntime::call(const std::string& name, const fmx::DataVect& parameters) {
    CallOutcome outcome;
    const auto registration = lookup(name);
    if (!registration) {
        outcome.problem = "no function or script step named \"" + name + "\" is registered";
        return outcome;
    }
    const auto count = static_cast<long>(parameters.Size());
    if (registration->kind == Registration::Kind::Function &&
        (count < registration->minArgs || (registration->maxArgs >= 0 && count > registration->maxArgs))) {
        outcome.problem = name + " takes " + std::to_string(registration->minArgs) + " to " +
                          std::to_string(registration->maxArgs) + " parameters";
        return outcome;
    }
    fmx::ExprEnv env;
    fmx::Data result;
    outcome.called = true;
    try {
        outcome.hostError = registration->handler(registration->id, env, parameters, result);
    } catch (const std::exception& e) {
        outcome.hostError = -1;
        outcome.problem = std::string("the handler raised an exception: ") + e.what();
    } catch (...) {
        outcome.hostError = -1;
        outcome.problem = "the handler raised an exception";
    }
    // A handler that answers an error leaves a result the host shows as "?".
    outcome.result = outcome.hostError == 0 ? dataAsText(result) : "?";
    return outcome;
}

void HostRuntime::setScriptObserver(ScriptObserver observer) {
    std::lock_guard lock(mutex_);
    scriptObserver_ = std::move(observer);
}

fmx::errcode HostRuntime::startScript(const fmx::Text* fileName, const fmx::Text* scriptName, uint8_t,
                                      const fmx::Data* parameter) {
    HostRuntime* self = gActiveRuntime.load();
    if (self == nullptr || fileName == nullptr || scriptName == nullptr) return kCalculationError;
    ScriptObserver observer;
    {
        std::lock_guard lock(self->mutex_);
        observer = self->scriptObserver_;
    }
    if (observer)
        observer(toUtf8(*scriptName), toUtf8(*fileName), parameter ? toUtf8(parameter->text()) : std::string());
    return 0;
}

void HostRuntime::store(Registration registration) {
    std::lock_guard lock(mutex_);
    for (auto& r : registrations_) {
        if (r.kind == registration.kind && r.id == registration.id) {
            r = std::move(registration);
            return;
        }
    }
    registrations_.push_back(std::move(registration));
}

void HostRuntime::remove(Registration::Kind kind, fmx::int16 id) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const Registration& r) { return r.kind == kind && r.id == id; });
}

fmx::errcode HostRuntime::registerFunction(const fmx::QuadChar&, fmx::int16 functionId, const fmx::Text& name,
                                           const fmx::Text& prototype, fmx::int16 minArgs, fmx::int16 maxArgs,
                                           fmx::uint32 flags, fmx::ExtPluginType handler) {
    if (handler == nullptr || name.units().empty()) return kCalculationError;
    store(Registration{Registration::Kind::Function, functionId, toUtf8(name), toUtf8(prototype), minArgs, maxArgs,
                       flags, handler});
    return 0;
}

fmx::errcode HostRuntime::unregisterFunction(const fmx::QuadChar&, fmx::int16 functionId) {
    remove(Registration::Kind::Function, functionId);
    return 0;
}

fmx::errcode HostRuntime::registerScriptStep(const fmx::QuadChar&, fmx::int16 stepId, const fmx::Text& name,
                                             const fmx::Text& definition, const fmx::Text&, fmx::uint32 flags,
                                             fmx::ExtPluginType handler) {
    if (handler == nullptr || name.units().empty()) return kCalculationError;
    store(Registration{Registration::Kind::Step, stepId, toUtf8(name), toUtf8(definition), 0, -1, flags, handler});
    return 0;
}

fmx::errcode HostRuntime::unregisterScriptStep(const fmx::QuadChar&, fmx::int16 stepId) {
    remove(Registration::Kind::Step, stepId);
    return 0;
}

fmx::errcode HostRuntime::evaluate(const fmx::ExprEnv&, const fmx::Text& expression, fmx::Data& result) {
    if (!isGetFileName(toUtf8(expression))) return kCalculationError;
    fmx::Text text;
    std::u16string units;
    utf8ToUtf16(options_.fileName, units);
    text.setUnits(std::move(units));
    result.SetAsText(text, result.GetLocale(), fmx::Data::kDTText);
    return 0;
}

}  // namespace host
