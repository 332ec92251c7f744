#pragma once
// Delivery of device events to FileMaker scripts: each scheduled call is
// queued on the main queue; it is opened at once as a FileMaker URL when a
// URL scheme is set and the URL can be opened, otherwise it is started
// through the host's script-start callback on the next idle message. The
// queue holds at most 10 000 calls: a call beyond that drops the oldest.
// From the plug-in's shutdown to its next start-up no script starts: calls
// scheduled meanwhile are dropped, calls queued before wait.
// The devices and the command layer reach it through the ScriptStarter it
// installs at start-up.
#include <string>

// One queued script call.
struct FileMakerScript {
    std::string script_name;
    std::string file_name;
    std::string script_parameters;
};

class FileMakerScriptScheduler {
public:
    static void scheduleScript(const std::string& script_name, const std::string& file_name, const std::string& param,
                               double delay_seconds);
    static void setURLScheme(const std::string& scheme);
    static std::string getURLScheme();
    // A scheme that may be set: the empty text, or RFC 3986's
    // ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
    static bool isValidURLScheme(const std::string& scheme);
    // The FileMaker URL that opens `script` (every field percent-encoded).
    static std::string scriptURL(const std::string& scheme, const FileMakerScript& script);
    static void performScheduledScriptViaURLScheme();
    static void performScheduledScripts();
    // Makes the scheduler the installed ScriptStarter (the plug-in's
    // start-up does, and so do tests that use devices without the frame).
    static void install();
    // The plug-in's start-up and shutdown.
    static void startUp();
    static void shutDown();
};
