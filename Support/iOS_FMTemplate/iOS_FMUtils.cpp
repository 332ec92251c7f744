#include "Support/iOS_FMTemplate/iOS_FMUtils.h"

#include <algorithm>
#include <cstring>

namespace {

struct Prototype {
    uint32_t stringId;
    const char* text;
};

// The function prototypes, under the function id plus 100.
constexpr Prototype kPrototypes[] = {
    {101, "Orvitane_Version( { versionFormat } )"},
    {103, "Orvitane_SetScriptEvent( deviceName ; event ; scriptName )"},
    {104, "Orvitane_Set( selector ; option { ; newValue { ; oldValue } } )"},
    {105, "Orvitane_Get( selector ; { option { ; additionalData } } )"},
    {106, "Orvitane_Read( deviceName { ; selector { ; options } } )"},
    {107, "Orvitane_Connect( deviceName )"},
    {108, "Orvitane_PrintText( deviceName ; text { ; printMode } )"},
    {109, "Orvitane_RawCommand( deviceName ; value )"},
    {110, "Orvitane_Disconnect( deviceName )"},
    {111, "Orvitane_PrintCode( deviceName ; type ; text )"},
    {112, "Orvitane_PrintImage( deviceName ; imageContainer )"},
    {113, "Orvitane_Write( deviceName ; options ; value { ; cardLocking } )"},
};

constexpr size_t kParameterIndent = 49;

}  // namespace

fmx::QuadChar PluginID() { return fmx::QuadChar(kPluginID[0], kPluginID[1], kPluginID[2], kPluginID[3]); }

void CopyTextToHostBuffer(const fmx::Text& text, fmx::unichar16* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return;
    uint32_t units = std::min(text.GetSize(), size - 1);
    text.GetUnicode(buffer, 0, units);
    buffer[units] = 0;
}

void WriteOptionsString(fmx::unichar16* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return;
    std::string options = std::string(kPluginID) + kPluginOptionFlags;
    uint32_t units = std::min<uint32_t>(static_cast<uint32_t>(options.size()), size - 1);
    for (uint32_t i = 0; i < units; ++i) buffer[i] = static_cast<unsigned char>(options[i]);
    buffer[units] = 0;
}

void Do_GetString(uint32_t stringId, fmx::Text& text, bool nameOnly) {
    const char* prototype = "ERROR";
    for (const Prototype& p : kPrototypes)
        if (p.stringId == stringId) prototype = p.text;
    text.Assign(prototype, fmx::Text::kEncoding_UTF8);
    if (nameOnly) {
        fmx::Text parenthesis;
        parenthesis.Assign("(", fmx::Text::kEncoding_UTF8);
        uint32_t at = text.Find(parenthesis, 0);
        if (at != 0xFFFFFFFFu) text.DeleteText(at);
    }
}

fmx::errcode RegisterExternalFunction(int16_t functionId, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                      fmx::ExtPluginType handler) {
    fmx::Text name, prototype;
    Do_GetString(static_cast<uint32_t>(functionId) + 100, name, true);
    Do_GetString(static_cast<uint32_t>(functionId) + 100, prototype, false);
    return fmx::ExprEnv::RegisterExternalFunction(PluginID(), functionId, name, prototype, minArgs, maxArgs, flags,
                                                  handler);
}

fmx::errcode UnRegisterExternalFunction(int16_t functionId) {
    return fmx::ExprEnv::UnRegisterExternalFunction(PluginID(), functionId);
}

fmx::errcode RegisterCustomScriptStep(uint16_t hostVersion, int16_t stepId, const std::string& name,
                                      const std::string& definition, const std::string& description,
                                      fmx::ExtPluginType handler) {
    if (hostVersion < kFirstScriptStepHostVersion || name.empty() || definition.empty()) return 0;
    fmx::Text nameText, definitionText, descriptionText;
    nameText.Assign(name.c_str(), fmx::Text::kEncoding_UTF8);
    definitionText.Assign(definition.c_str(), fmx::Text::kEncoding_UTF8);
    descriptionText.Assign(description.c_str(), fmx::Text::kEncoding_UTF8);
    return fmx::ExprEnv::RegisterScriptStep(PluginID(), stepId, nameText, definitionText, descriptionText,
                                            kScriptStepFlags, handler);
}

fmx::errcode UnregisterCustomScriptStep(int16_t stepId) {
    return fmx::ExprEnv::UnRegisterScriptStep(PluginID(), stepId);
}

std::string ScriptStepDefinition(const std::vector<std::string>& labels, size_t closingBlanks) {
    const std::string indent(kParameterIndent, ' ');
    std::string xml = "<pluginstep>";
    xml += indent + "<parameter type=\"target\" label=\"Result\"/>";
    for (size_t i = 0; i < labels.size(); ++i)
        xml += indent + "<parameter id=\"" + std::to_string(i) + "\" type=\"calc\" label=\"" + labels[i] +
               "\" showinline=\"true\"/>";
    xml += std::string(closingBlanks, ' ') + "</pluginstep>";
    return xml;
}
