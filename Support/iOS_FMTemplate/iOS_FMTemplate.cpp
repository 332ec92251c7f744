#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Sources/Frame/FunctionHandlers.h"
#include "Sources/Frame/iOS_FMPluginHandlers.h"
#include "Support/iOS_FMTemplate/iOS_FMUtils.h"

FMX_ExternCallStruct* gFMX_ExternCallPtr = nullptr;
bool gPlugInInitialized = false;
bool gPrefsOpen = false;

namespace {

constexpr intptr_t kPluginAPIVersion = 57;
constexpr uint16_t kLowestHostVersion = 50;
constexpr uint16_t kHighestHostVersion = 255;

struct Registration {
    int16_t functionId;
    fmx::ExtPluginType handler;
    int16_t stepId;  // 0: the function has no script step
    const char* stepName;
    std::vector<std::string> labels;
    size_t closingBlanks;
};

// The functions in registration order, each with its script step.
const std::vector<Registration>& registrations() {
    static const std::vector<Registration> table = {
        {1, Orvitane_Version, 0, nullptr, {}, 45},
        {3, Orvitane_SetScriptEvent, 203, "Orvitane SetScriptEvent", {"deviceName", "event", "scriptName"}, 45},
        {4, Orvitane_Set, 204, "Orvitane Set", {"selector", "option", "newValue", "oldValue"}, 45},
        {5, Orvitane_Get, 0, nullptr, {}, 45},
        {6, Orvitane_Read, 206, "Orvitane Read", {"deviceName", "selector", "options"}, 45},
        {7, Orvitane_Connect, 207, "Orvitane Connect", {"deviceName"}, 46},
        {8, Orvitane_PrintText, 208, "Orvitane PrintText", {"deviceName", "text", "printMode"}, 45},
        {9, Orvitane_RawCommand, 209, "Orvitane RawCommand", {"deviceName", "value"}, 45},
        {10, Orvitane_Disconnect, 210, "Orvitane Disconnect", {"deviceName"}, 45},
        {11, Orvitane_PrintCode, 211, "Orvitane PrintCode", {"deviceName", "type", "text"}, 45},
        {12, Orvitane_PrintImage, 212, "Orvitane PrintImage", {"deviceName", "imageContainer"}, 45},
        {13, Orvitane_Write, 213, "Orvitane Write", {"deviceName", "options", "value", "cardLocking"}, 45},
    };
    return table;
}

// A host call that fails by an exception counts as a refusal.
template <typename Call>
fmx::errcode hostAnswer(Call call) {
    try {
        return call();
    } catch (...) {
        return -1;
    }
}

// Unregistration ignores the host's answers, failures included.
void unregisterEntry(const Registration& entry) {
    hostAnswer([&] { return UnRegisterExternalFunction(entry.functionId); });
    if (entry.stepId != 0) hostAnswer([&] { return UnregisterCustomScriptStep(entry.stepId); });
}

// Undoes the entries [0, count) from the last down to the first.
void unregisterFirst(size_t count) {
    const auto& table = registrations();
    for (size_t i = count; i-- > 0;) unregisterEntry(table[i]);
}

void handleGetString(const FMX_ExternCallStruct& record) {
    auto* buffer = reinterpret_cast<fmx::unichar16*>(record.result);
    const uint32_t size = static_cast<uint32_t>(record.parm3);
    switch (record.parm1) {
    case kFMXT_NameStr: ReadString(buffer, size, 1); break;
    case kFMXT_AppConfigStr: {
        // The whole buffer is written: the text, then zero units.
        std::vector<fmx::unichar16> scratch(size, 0);
        ReadString(scratch.data(), size, 2);
        if (buffer != nullptr) std::copy(scratch.begin(), scratch.end(), buffer);
        break;
    }
    case kFMXT_OptionsStr: WriteOptionsString(buffer, size); break;
    default: break;
    }
}

void handleInit(FMX_ExternCallStruct& record) {
    if (record.extnVersion < kLowestHostVersion || record.extnVersion > kHighestHostVersion) {
        record.result = -1;
        return;
    }
    Startup(reinterpret_cast<const fmx::unichar16*>(record.parm2));
    if (RegisterExternalFunctions()) {
        gPlugInInitialized = true;
        record.result = kPluginAPIVersion;
    } else {
        Shutdown();
        record.result = -2;
    }
}

void handleIdle(const FMX_ExternCallStruct& record) {
    if (!gPlugInInitialized) return;
    switch (record.parm1) {
    case 0: SafeIdle(); break;
    case 4: UnsafeIdle(); break;
    default: SemiSafeIdle(record.parm1); break;
    }
}

}  // namespace

bool RegisterExternalFunctions() {
    const uint16_t hostVersion = gFMX_ExternCallPtr ? gFMX_ExternCallPtr->extnVersion : 0;
    const auto& table = registrations();
    for (size_t i = 0; i < table.size(); ++i) {
        const Registration& entry = table[i];
        fmx::errcode error = hostAnswer(
            [&] { return RegisterExternalFunction(entry.functionId, 0, -1, kFunctionFlags, entry.handler); });
        if (error != 0) {
            unregisterFirst(i);
            return false;
        }
        if (entry.stepId == 0) continue;
        error = hostAnswer([&] {
            return RegisterCustomScriptStep(hostVersion, entry.stepId, entry.stepName,
                                            ScriptStepDefinition(entry.labels, entry.closingBlanks), "", entry.handler);
        });
        if (error != 0) {
            // The function of the refused step goes first, its step was never registered.
            hostAnswer([&] { return UnRegisterExternalFunction(entry.functionId); });
            unregisterFirst(i);
            return false;
        }
    }
    return true;
}

void UnRegisterExternalFunctions() { unregisterFirst(registrations().size()); }

extern "C" __attribute__((visibility("default"))) void FMExternCallProc(FMX_ExternCallStruct* pb) {
    if (pb == nullptr) return;
    gFMX_ExternCallPtr = pb;
    // No exception may unwind into the host: a failure ends the message here.
    try {
        switch (pb->whichCall) {
        case kFMXT_Init: handleInit(*pb); break;
        case kFMXT_Idle: handleIdle(*pb); break;
        case kFMXT_Shutdown:
            gPlugInInitialized = false;
            UnRegisterExternalFunctions();
            Shutdown();
            break;
        case kFMXT_DoAppPreferences:
            if (!gPrefsOpen) {
                gPrefsOpen = true;
                try {
                    Preferences();
                } catch (...) {
                    gPrefsOpen = false;
                    throw;
                }
                gPrefsOpen = false;
            }
            break;
        case kFMXT_GetString: handleGetString(*pb); break;
        default: break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Orvitane: message %u failed: %s\n", pb->whichCall, e.what());
        if (pb->whichCall == kFMXT_Init) {
            gPlugInInitialized = false;
            pb->result = -2;
        }
    } catch (...) {
        std::fprintf(stderr, "Orvitane: message %u failed\n", pb->whichCall);
        if (pb->whichCall == kFMXT_Init) {
            gPlugInInitialized = false;
            pb->result = -2;
        }
    }
}
