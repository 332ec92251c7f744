#include "Sources/Frame/FMScriptsUtilities.h"

#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Dispatch/Dispatch.h"
#include "Platform/UIKit/UIApplication.h"
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Frame/ParametersUtilities.h"
#include "Support/iOS_FMTemplate/iOS_FMTemplate.h"

namespace {

// The queue is appended to on the main queue and delivered from both the
// main queue (by URL) and the host's idle thread, so the queue, the scheme
// and the performing flag share one lock. The flag keeps a delivery's head
// in place while the lock is released to open the URL or call the host.
struct SchedulerState {
    std::mutex m;
    std::optional<std::string> urlScheme;
    std::deque<FileMakerScript> scheduled;
    bool performing = false;
    bool shutDown = false;  // the plug-in was shut down and not started again
};

// The most calls the queue holds. Events can come faster than idle messages
// deliver them (a churning tag field); past this the oldest calls give way.
constexpr std::size_t kMaxQueuedCalls = 10000;

SchedulerState& state() {
    static SchedulerState* s = new SchedulerState;  // lives for the whole process
    return *s;
}

// Takes the head for a delivery: none when the queue is empty or another
// delivery is at work on it.
std::optional<FileMakerScript> takeHead(SchedulerState& s) {
    if (s.scheduled.empty() || s.performing) return std::nullopt;
    s.performing = true;
    return s.scheduled.front();
}

// Ends a delivery on every path; removes the head when it was delivered (or
// dropped). While `performing` is set no other delivery removes anything, so
// the head is still the call this delivery took.
class Delivery {
public:
    explicit Delivery(SchedulerState& s) : s_(s) {}
    ~Delivery() {
        std::lock_guard<std::mutex> g(s_.m);
        if (remove_ && !s_.scheduled.empty()) s_.scheduled.pop_front();
        s_.performing = false;
    }
    void removeHead() { remove_ = true; }

private:
    SchedulerState& s_;
    bool remove_ = false;
};

std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// The scheduler as the devices and the command layer see it.
class SchedulerStarter : public ScriptStarter {
public:
    void scheduleScript(const std::string& script_name, const std::string& file_name, const std::string& param,
                        double delay_seconds) override {
        FileMakerScriptScheduler::scheduleScript(script_name, file_name, param, delay_seconds);
    }
    std::string getURLScheme() override { return FileMakerScriptScheduler::getURLScheme(); }
    void setURLScheme(const std::string& scheme) override { FileMakerScriptScheduler::setURLScheme(scheme); }
};

}  // namespace

void FileMakerScriptScheduler::install() {
    static SchedulerStarter* starter = new SchedulerStarter;  // lives for the whole process
    ScriptStarter::install(*starter);
}

void FileMakerScriptScheduler::scheduleScript(const std::string& script_name, const std::string& file_name,
                                              const std::string& param, double delay_seconds) {
    // NaN and negative delays run on the next turn; huge ones are capped
    // instead of overflowing the conversion to nanoseconds.
    const auto delay = Dispatch::durationFromSeconds(delay_seconds);
    Dispatch::Queue::main().after(delay, [script = FileMakerScript{script_name, file_name, param}] {
        {
            SchedulerState& s = state();
            std::lock_guard<std::mutex> g(s.m);
            if (s.shutDown) return;
            if (s.scheduled.size() >= kMaxQueuedCalls) {
                // The head may be out for delivery right now; it stays.
                auto oldest = s.scheduled.begin() + (s.performing ? 1 : 0);
                std::fprintf(stderr, "Script call dropped: %zu calls are queued; the oldest, \"%s\", gives way\n",
                             s.scheduled.size(), oldest->script_name.c_str());
                s.scheduled.erase(oldest);
            }
            s.scheduled.push_back(script);
        }
        performScheduledScriptViaURLScheme();
    });
}

void FileMakerScriptScheduler::setURLScheme(const std::string& scheme) {
    SchedulerState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.urlScheme = scheme;
}

std::string FileMakerScriptScheduler::getURLScheme() {
    SchedulerState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.urlScheme.value_or("");
}

bool FileMakerScriptScheduler::isValidURLScheme(const std::string& scheme) {
    return ScriptStarter::isValidURLScheme(scheme);
}

std::string FileMakerScriptScheduler::scriptURL(const std::string& scheme, const FileMakerScript& script) {
    return scheme + "://~/" + percentEncode(script.file_name) + ".fmp12?script=" + percentEncode(script.script_name) +
           "&param=" + percentEncode(script.script_parameters);
}

void FileMakerScriptScheduler::performScheduledScriptViaURLScheme() {
    SchedulerState& s = state();
    std::optional<FileMakerScript> head;
    std::string scheme;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.shutDown || !s.urlScheme || s.urlScheme->empty()) return;
        head = takeHead(s);
        if (!head) return;
        scheme = *s.urlScheme;
    }
    Delivery delivery(s);
    const std::string url = scriptURL(scheme, *head);
    auto& app = UIKit::UIApplication::sharedApplication();
    // A URL that cannot be opened leaves the call queued for the idle path.
    if (app.canOpenURL(url) && app.openURL(url)) delivery.removeHead();
}

void FileMakerScriptScheduler::performScheduledScripts() {
    FMX_ExternCallStruct* call = gFMX_ExternCallPtr;
    if (!call || !call->cStartScript) return;  // nothing could start it: keep it queued

    SchedulerState& s = state();
    std::optional<FileMakerScript> head;
    {
        std::lock_guard<std::mutex> g(s.m);
        if (s.shutDown) return;
        head = takeHead(s);
        if (!head) return;
    }
    Delivery delivery(s);
    // Whatever happens from here on, this call leaves the queue: a call the
    // host cannot build now would fail the same way on every later idle
    // message and hold up every call behind it.
    delivery.removeHead();

    fmx::TextUniquePtr fileName, scriptName, paramText;
    fmx::DataUniquePtr parameter;
    try {
        paramText = ParametersUtilities::getUTF16data(head->script_parameters);
        parameter = std::make_unique<fmx::Data>();
        parameter->SetAsText(*paramText, parameter->GetLocale(), fmx::Data::kDTText);
        fileName = std::make_unique<fmx::Text>();
        fileName->Assign(head->file_name.c_str(), fmx::Text::kEncoding_UTF8);
        scriptName = std::make_unique<fmx::Text>();
        scriptName->Assign(head->script_name.c_str(), fmx::Text::kEncoding_UTF8);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Script call dropped: the host could not build it (%s)\n", e.what());
        return;
    } catch (...) {
        std::fprintf(stderr, "Script call dropped: the host could not build it\n");
        return;
    }

    const fmx::errcode err = call->cStartScript(fileName.get(), scriptName.get(), 0, parameter.get());
    if (err != 0) std::fprintf(stderr, "Script call ended with error: %i\n", static_cast<int>(err));
}

void FileMakerScriptScheduler::startUp() {
    SchedulerState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.shutDown = false;
}

void FileMakerScriptScheduler::shutDown() {
    SchedulerState& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.shutDown = true;
}
