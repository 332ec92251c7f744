#pragma once
// The host side of the plug-in interface: loads a plug-in module, sends it
// the host's messages through its FMExternCallProc, keeps what it registers
// and calls the registered handlers. It answers the plug-in's host calls as
// the fmx::HostDelegate (registration, evaluating "Get(FileName)").
//
// Messages and calls are sent on the thread that calls these members; the
// host program uses one calling thread for all of them.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FMX/FMX.h"

namespace host {

struct Registration {
    enum class Kind { Function, Step };
    Kind kind = Kind::Function;
    fmx::int16 id = 0;
    std::string name;       // UTF-8
    std::string prototype;  // a function's prototype or a step's definition
    fmx::int16 minArgs = 0;
    fmx::int16 maxArgs = 0;
    fmx::uint32 flags = 0;
    fmx::ExtPluginType handler = nullptr;
};

// The outcome of calling a registered function or step.
struct CallOutcome {
    bool called = false;         // false: nothing registered under the name, or a wrong count
    fmx::errcode hostError = 0;  // what the handler answered
    std::string result;          // the result as text (UTF-8)
    std::string problem;         // why it was not called, or what went wrong
};

class HostRuntime final : public fmx::HostDelegate {
public:
    struct Options {
        std::string pluginPath;
        fmx::uint16 hostVersion = 57;
        std::string fileName = "Demo";  // what "Get(FileName)" evaluates to
    };
    // (script name, database file name, parameter), all UTF-8.
    using ScriptObserver = std::function<void(const std::string&, const std::string&, const std::string&)>;

    explicit HostRuntime(Options options);
    ~HostRuntime() override;
    HostRuntime(const HostRuntime&) = delete;
    HostRuntime& operator=(const HostRuntime&) = delete;

    // Loads the module and finds FMExternCallProc; installs this object as
    // the host delegate. Answers false with a message in `error`.
    bool load(std::string& error);

    // The messages. init answers the record's result field.
    std::intptr_t init();
    void idle(uint8_t level);
    void shutdown();
    // Sends get string with a zero-filled buffer of `size` units and answers
    // the buffer up to its first zero unit.
    std::u16string getString(uint8_t id, fmx::uint32 size);

    // Calls the function or script step registered under `name` (letter case
    // ignored, as the host does for function names).
    CallOutcome call(const std::string& name, const fmx::DataVect& parameters);

    std::vector<Registration> registered() const;
    bool isRegistered(const std::string& name) const;
    bool initialized() const { return initAnswer_ == 57 && !shutDown_; }

    void setScriptObserver(ScriptObserver observer);

    // fmx::HostDelegate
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
    void send(FMX_ExternCallStruct& record);
    FMX_ExternCallStruct makeRecord(uint8_t message) const;
    std::optional<Registration> lookup(const std::string& name) const;
    void store(Registration registration);
    void remove(Registration::Kind kind, fmx::int16 id);

    Options options_;
    void* module_ = nullptr;
    FMX_ExternCallProc entry_ = nullptr;
    std::intptr_t initAnswer_ = 0;
    bool shutDown_ = false;

    mutable std::mutex mutex_;                 // registrations and the observer
    std::vector<Registration> registrations_;  // in the order they were made
    ScriptObserver scriptObserver_;
};

// A host value as text, as the host shows a result: a text as it is, a
// number or boolean by its text form, a container by its file name.
std::string dataAsText(const fmx::Data& data);

}  // namespace host
