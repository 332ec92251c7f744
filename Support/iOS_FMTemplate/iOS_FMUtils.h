#pragma once
// The plug-in's identity texts, the prototype table, and single function and
// script-step registrations with the host.
#include <string>
#include <vector>

#include "Platform/FMX/FMX.h"

// Identity.
inline constexpr const char* kPluginName = "Orvitane";
inline constexpr const char* kPluginDescription =
    "This Plug-In allows you to control Scales via BlueSnap Smart, Selvoran Printers, qRFmini, "
    "iPhone NFC Reader and Varda/Omnira devices. Version 1.1";
inline constexpr const char* kPluginID = "ORVT";
inline constexpr const char* kPluginOptionFlags = "1YnYYnn";
inline constexpr const char* kPluginVersion = "1.1";
inline constexpr int kPluginVersionNumbers[4] = {1, 1, 0, 9};

// Host string ids of the identity texts.
enum : uint8_t { kFMXT_NameStr = 128, kFMXT_AppConfigStr = 129, kFMXT_OptionsStr = 131 };

// Flags passed with every registration.
inline constexpr uint32_t kFunctionFlags = 0xFF01;
inline constexpr uint32_t kScriptStepFlags = 0xFF007E;
// Script steps exist from this host version on.
inline constexpr uint16_t kFirstScriptStepHostVersion = 57;

fmx::QuadChar PluginID();

// Copies the units of text into buffer, then a zero unit; at most size
// units in all (a longer text is cut), nothing when size is 0.
void CopyTextToHostBuffer(const fmx::Text& text, fmx::unichar16* buffer, uint32_t size);
// The options answer: the plug-in id, the option flags and a zero unit.
void WriteOptionsString(fmx::unichar16* buffer, uint32_t size);

// Replaces text by the prototype stored under stringId ("ERROR" for an id
// outside the table); with nameOnly, cuts it at the first "(".
void Do_GetString(uint32_t stringId, fmx::Text& text, bool nameOnly = false);

fmx::errcode RegisterExternalFunction(int16_t functionId, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                      fmx::ExtPluginType handler);
fmx::errcode UnRegisterExternalFunction(int16_t functionId);
// Answers 0 without asking the host below host version 57 or when name or
// definition is empty. The texts are UTF-8.
fmx::errcode RegisterCustomScriptStep(uint16_t hostVersion, int16_t stepId, const std::string& name,
                                      const std::string& definition, const std::string& description,
                                      fmx::ExtPluginType handler);
fmx::errcode UnregisterCustomScriptStep(int16_t stepId);

// The step definition: a target parameter "Result" and one calculation
// parameter per label, separated by runs of blanks, closing after
// closingBlanks blanks.
std::string ScriptStepDefinition(const std::vector<std::string>& labels, size_t closingBlanks = 45);
