#include "Sources/Frame/iOS_FMPluginHandlers.h"

#include <cstdio>

#include "Sources/Frame/FMScriptsUtilities.h"
#include "Sources/Frame/iOS_SupportFunctions.h"
#include "Support/iOS_FMTemplate/iOS_FMUtils.h"

bool Startup(const fmx::unichar16* /*hostText*/) {
    FileMakerScriptScheduler::install();
    FileMakerScriptScheduler::startUp();
    return true;
}

// Device events that come after the shutdown start no script.
void Shutdown() { FileMakerScriptScheduler::shutDown(); }

void Preferences() {}

void SafeIdle() { FileMakerScriptScheduler::performScheduledScripts(); }

void SemiSafeIdle(int level) {
    if (level == 1) FileMakerScriptScheduler::performScheduledScripts();
}

void UnsafeIdle() {}

void ReadString(fmx::unichar16* buffer, uint32_t size, int which) {
    const char* identity = nullptr;
    if (which == 1) identity = kPluginName;
    if (which == 2) identity = kPluginDescription;
    if (identity == nullptr) return;
    fmx::Text text;
    text.Assign(identity, fmx::Text::kEncoding_Native);
    CopyTextToHostBuffer(text, buffer, size);
}

ORVITANE_HANDLER(Orvitane_Version) {
    (void)functionId;
    (void)environment;
    return fmlib::GuardedCall(result, [&] {
        static const char* const kFormats[] = {"short", "long", "platform", "autoupdate"};
        std::string answer = kPluginVersion;
        if (parameters.Size() > 0) {
            switch (fmlib::FindFMTextInArray(parameters.AtAsText(0), kFormats, 4)) {
            case 1: answer = std::string(kPluginName) + " " + kPluginVersion; break;
            case 2: answer = "iOS"; break;
            case 3: {
                char digits[32];
                std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d", kPluginVersionNumbers[0],
                              kPluginVersionNumbers[1], kPluginVersionNumbers[2], kPluginVersionNumbers[3]);
                answer = digits;
                break;
            }
            default: break;
            }
        }
        fmlib::FMResultFromString(answer, result);
    });
}
