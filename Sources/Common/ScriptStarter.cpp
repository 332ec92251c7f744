#include "Sources/Common/ScriptStarter.h"

#include <atomic>
#include <cstdio>

namespace {

// Stands in until the frame installs its scheduler.
class NoScriptStarter : public ScriptStarter {
public:
    void scheduleScript(const std::string& script_name, const std::string&, const std::string&, double) override {
        std::fprintf(stderr, "Script call dropped: no script scheduler is installed (\"%s\")\n", script_name.c_str());
    }
    std::string getURLScheme() override { return ""; }
    void setURLScheme(const std::string&) override {}
};

// Installed from the host's thread at start-up, read from the main queue and
// the calling threads.
std::atomic<ScriptStarter*>& current() {
    static std::atomic<ScriptStarter*> starter{nullptr};
    return starter;
}

}  // namespace

bool ScriptStarter::isValidURLScheme(const std::string& scheme) {
    if (scheme.empty()) return true;
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!alpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (unsigned char c : scheme) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

void ScriptStarter::install(ScriptStarter& starter) { current().store(&starter, std::memory_order_release); }

ScriptStarter& ScriptStarter::installed() {
    if (ScriptStarter* starter = current().load(std::memory_order_acquire)) return *starter;
    static NoScriptStarter* none = new NoScriptStarter;  // lives for the whole process
    return *none;
}
