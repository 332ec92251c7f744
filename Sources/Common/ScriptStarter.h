#pragma once
// How the devices and the command layer start FileMaker scripts and reach
// the URL scheme without including the frame above them. The frame's script
// scheduler installs itself as the starter at the plug-in's start-up; until
// one is installed, scheduled calls are dropped (with a message on standard
// error) and the scheme reads as the empty text.
#include <string>

class ScriptStarter {
public:
    virtual ~ScriptStarter() = default;

    // Starts the script `script_name` of the file `file_name` with `param`
    // after `delay_seconds`.
    virtual void scheduleScript(const std::string& script_name, const std::string& file_name, const std::string& param,
                                double delay_seconds) = 0;
    // The scheme script calls are opened with as URLs; the empty text when
    // none is set.
    virtual std::string getURLScheme() = 0;
    virtual void setURLScheme(const std::string& scheme) = 0;

    // A scheme that may be set: the empty text, or RFC 3986's
    // ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
    static bool isValidURLScheme(const std::string& scheme);

    // Makes `starter` the one every call reaches; it must live for the rest
    // of the process.
    static void install(ScriptStarter& starter);
    // The installed starter, or the one that drops every call.
    static ScriptStarter& installed();
};
