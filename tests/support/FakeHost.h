#pragma once
// FakeHost: an in-process host for tests. It installs itself as the
// fmx::HostDelegate while it lives and talks to the plug-in code linked into
// the test through FMExternCallProc, as the real host would.
//
//   FakeHost host;                       // installs itself
//   host.sendInit(57);                   // -> 57; registers everything
//   host.call(5, {fh::text("lastError")});   // Orvitane_Get( "lastError" )
//   host.sendIdle(0);                    // may start one queued script
//   host.sendShutdown();                 // unregisters everything
//
// What it does:
// - records every registration and unregistration in order (log()), keeps
//   the registered handlers (call() and callStep() invoke them), and can be
//   told to refuse a function or script-step id (refuseFunction/refuseStep)
//   or to fail with an exception (throwOnFunction);
// - answers "Get(FileName)" with a settable file name ("Demo" by default) or
//   a settable error; every other expression answers error 1;
// - supplies the script-start callback in its call records and records the
//   scripts it is asked to start (startedScripts()); its answer is settable.
//
// Plug-in state (initialisation, the last error, the script queue) lives in
// the process, not in the FakeHost: a test that needs the plug-in registered
// sends init itself, and should send shutdown when it is done. Only one
// FakeHost may live at a time. Make parameter values before arming
// fmx::HostFaults: building them is made of host calls too.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FMX/FMX.h"

class FakeHost : public fmx::HostDelegate {
public:
    enum class Kind { RegisterFunction, UnregisterFunction, RegisterStep, UnregisterStep };
    struct Event {
        Kind kind;
        int16_t id;
        std::string name;        // registrations only (UTF-8)
        std::string definition;  // the prototype or the step definition (UTF-8)
        int16_t minArgs = 0, maxArgs = 0;
        uint32_t flags = 0;
        std::string description;
        std::string pluginId;
        bool operator==(const Event&) const = default;
    };
    struct ScriptStart {
        std::string file, script, param;  // UTF-8
        uint8_t control;
    };

    FakeHost();
    ~FakeHost() override;
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Messages. The host version of the last init goes with later messages.
    intptr_t sendInit(uint16_t hostVersion = 57);
    void sendIdle(uint8_t level);
    void sendShutdown();
    void sendPreferences();
    // Get string with a buffer of `size` units prefilled with `fill`;
    // answers the whole buffer.
    std::vector<char16_t> getString(uint8_t id, uint32_t size, char16_t fill = 0xAAAA);

    // Calls the handler registered for a function (or a script step), as the
    // host does, and answers the result as UTF-8 text. A missing registration
    // fails the test and answers "". lastAnswer() is the handler's error.
    std::string call(int16_t functionId, const std::vector<fmx::Data>& parameters);
    std::string callStep(int16_t stepId, const std::vector<fmx::Data>& parameters);
    fmx::errcode lastAnswer() const { return lastAnswer_; }
    const fmx::Data& lastResult() const { return lastResult_; }

    // Host answers. An error of 0 takes a refusal back.
    void refuseFunction(int16_t id, fmx::errcode error = 1);
    void refuseStep(int16_t id, fmx::errcode error = 1);
    // The host fails while registering the function: the call throws.
    void throwOnFunction(int16_t id);
    void setFileName(const std::string& utf8Name);
    void setFileNameError(fmx::errcode error);  // 0 answers the name again
    void setScriptStartAnswer(fmx::errcode answer);

    // What happened.
    std::vector<Event> log() const;
    void clearLog();
    bool isFunctionRegistered(int16_t id) const;
    bool isStepRegistered(int16_t id) const;
    std::vector<ScriptStart> startedScripts() const;
    void clearStartedScripts();
    int evaluations() const;

    // HostDelegate.
    fmx::errcode registerFunction(const fmx::QuadChar& pluginId, fmx::int16 functionId, const fmx::Text& name,
                                  const fmx::Text& prototype, fmx::int16 minArgs, fmx::int16 maxArgs, fmx::uint32 flags,
                                  fmx::ExtPluginType handler) override;
    fmx::errcode unregisterFunction(const fmx::QuadChar& pluginId, fmx::int16 functionId) override;
    fmx::errcode registerScriptStep(const fmx::QuadChar& pluginId, fmx::int16 stepId, const fmx::Text& name,
                                    const fmx::Text& definition, const fmx::Text& description, fmx::uint32 flags,
                                    fmx::ExtPluginType handler) override;
    fmx::errcode unregisterScriptStep(const fmx::QuadChar& pluginId, fmx::int16 stepId) override;
    fmx::errcode evaluate(const fmx::ExprEnv& env, const fmx::Text& expression, fmx::Data& result) override;

private:
    static fmx::errcode startScript(const fmx::Text* fileName, const fmx::Text* scriptName, uint8_t control,
                                    const fmx::Data* parameter);
    void send(uint8_t message, uint8_t parm1 = 0, uintptr_t parm2 = 0, uintptr_t parm3 = 0, intptr_t result = 0);
    std::string invoke(fmx::ExtPluginType handler, int16_t id, const std::vector<fmx::Data>& parameters);

    mutable std::mutex mutex_;
    FMX_ExternCallStruct record_{};
    uint16_t hostVersion_ = 57;
    std::vector<Event> log_;
    std::map<int16_t, fmx::ExtPluginType> functions_, steps_;
    std::map<int16_t, fmx::errcode> refusedFunctions_, refusedSteps_;
    std::map<int16_t, bool> throwingFunctions_;
    std::string fileName_ = "Demo";
    fmx::errcode fileNameError_ = 0;
    fmx::errcode scriptStartAnswer_ = 0;
    std::vector<ScriptStart> started_;
    int evaluations_ = 0;
    fmx::errcode lastAnswer_ = 0;
    fmx::Data lastResult_;
};

// Parameter values for FakeHost::call.
namespace fh {
fmx::Data text(const std::string& utf8);
fmx::Data text16(const std::u16string& units);  // any units, lone surrogates included
fmx::Data number(double value);
fmx::Data boolean(bool value);
fmx::Data container(const fmx::BinaryData& data);
fmx::Data file(const std::string& utf8Name, std::vector<uint8_t> bytes);
// A value of a native type the plug-in does not take (date, time, ...).
fmx::Data ofType(int32_t nativeType);
fmx::Data date();
// UTF-16 and UTF-8 conversions done independently of the plug-in's own.
std::u16string utf16(const std::string& utf8);
std::string utf8(const std::u16string& units);
std::string utf8(const fmx::Text& text);
}  // namespace fh
