// Orvitane_Set: the selector table's dispatch and one handler per selector.
#include <string>

#include "Sources/Commands/Config.h"
#include "Sources/Commands/Plugin.h"
#include "Sources/Commands/PluginCommon.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/ScriptStarter.h"
#include "Sources/Devices/DeviceManager.h"

using PluginCommon::replyFrom;
using PluginCommon::wrongParameters;

namespace {

using TextSetting = Result (DeviceManager::*)(const std::string& device_name, const std::string& value);
using NumberSetting = Result (DeviceManager::*)(const std::string& device_name, const Number& value);
using BoolSetting = Result (DeviceManager::*)(const std::string& device_name, bool value);
using DeviceReset = Result (DeviceManager::*)(const std::string& device_name);

// Names the values by position: 0 is the selector, 1 the device name or scheme, 2 onwards the new
// values. std::get throws std::bad_variant_access if the entry holds another type, so call this
// just for positions that checkParameters was asked to convert as "string", and only after it
// reported ok. The result refers into values and must not outlive it.
const std::string& textAt(const std::vector<ConvertedValue>& values, size_t index) {
    return std::get<std::string>(values[index]);
}

// Selector, device name and the new value of the type word; the setting goes
// to the device manager as converted (a number stays the number object).
template <typename Setting, typename ValueType>
Reply setOnDevice(const Plugin& plugin, const CommandDict& parameters, const char* type_word, Setting setting) {
    // type_word and ValueType have to name the same type, since std::get below relies on the
    // conversion requested here: "string" goes with std::string, "number" with Number, "bool" with
    // bool. The compiler cannot check that pairing, which is why the three wrappers below fix it
    // in one place each.
    const auto [ok, values] = plugin.checkParameters(parameters, 3, {"string", "string", type_word});
    if (!ok) return wrongParameters();
    // The setter runs on the shared device manager, and its Result alone decides the reply; a
    // device name is not looked up here.
    return replyFrom((DeviceManager::shared().*setting)(textAt(values, 1), std::get<ValueType>(values[2])));
}

// The member-pointer type in the signature ties the setter to the type word: passing a setter that
// takes a Number or a bool here does not compile.
Reply setText(const Plugin& plugin, const CommandDict& parameters, TextSetting setting) {
    return setOnDevice<TextSetting, std::string>(plugin, parameters, "string", setting);
}
// No range is checked at this level; the setter receives the Number and answers for values it does
// not accept.
Reply setNumber(const Plugin& plugin, const CommandDict& parameters, NumberSetting setting) {
    return setOnDevice<NumberSetting, Number>(plugin, parameters, "number", setting);
}
Reply setBool(const Plugin& plugin, const CommandDict& parameters, BoolSetting setting) {
    return setOnDevice<BoolSetting, bool>(plugin, parameters, "bool", setting);
}

// For selectors that act on a device without a new value, so two parameters are requested instead
// of three and the setter takes just the device name.
Reply resetDevice(const Plugin& plugin, const CommandDict& parameters, DeviceReset reset) {
    const auto [ok, values] = plugin.checkParameters(parameters, 2, {"string", "string"});
    if (!ok) return wrongParameters();
    return replyFrom((DeviceManager::shared().*reset)(textAt(values, 1)));
}

}  // namespace

// Turns the first parameter into a SetableKeys value and calls the handler listed for it, passing
// on the cleaned parameters. A missing selector, one that is not text and an unknown one all end
// in the same wrong-parameters reply, before a handler runs. Each handler then checks the
// parameter count and types for itself.
Reply Plugin::setWithParameters(const CommandDict& parameters) {
    using Config::SetableKeys;
    using Handler = Reply (Plugin::*)(const CommandDict&);
    struct Route {
        SetableKeys key;
        Handler handler;
    };
    // Built on the first call and shared by later ones. Keys are unique and the search compares
    // them one by one, so the order of rows has no effect. A new setting needs a row here as well
    // as its enumerator and selector text.
    static const Route routes[] = {
        {SetableKeys::fontType, &Plugin::processSetFontType},
        {SetableKeys::fontWidth, &Plugin::processSetFontWidth},
        {SetableKeys::fontHeight, &Plugin::processSetFontHeight},
        {SetableKeys::fontSize, &Plugin::processSetFontSize},
        {SetableKeys::fontAlignment, &Plugin::processSetFontAlignment},
        {SetableKeys::fontBold, &Plugin::processSetFontBold},
        {SetableKeys::fontUnderline, &Plugin::processSetFontUnderline},
        {SetableKeys::fontItalic, &Plugin::processSetFontItalic},
        {SetableKeys::fontReset, &Plugin::processSetFontReset},
        {SetableKeys::imageAlignment, &Plugin::processSetImageAlignment},
        {SetableKeys::imageScaling, &Plugin::processSetImageScaling},
        {SetableKeys::imageWidth, &Plugin::processSetImageWidth},
        {SetableKeys::imageReset, &Plugin::processSetImageReset},
        {SetableKeys::reportDuplicates, &Plugin::processSetReportDuplicates},
        {SetableKeys::resetQRFMini, &Plugin::processSetResetQRFMini},
        {SetableKeys::stripeKey, &Plugin::processSetStripeKey},
        {SetableKeys::newStripeKey, &Plugin::processSetNewStripeKey},
        {SetableKeys::barcode1dWidth, &Plugin::processSetBarcode1dWidth},
        {SetableKeys::barcode2dWidth, &Plugin::processSetBarcode2dWidth},
        {SetableKeys::barcodeHeight, &Plugin::processSetBarcodeHeight},
        {SetableKeys::barcodeHRI, &Plugin::processSetBarcodeHri},
        {SetableKeys::barcodeAlignment, &Plugin::processSetBarcodeAlignment},
        {SetableKeys::barcodeReset, &Plugin::processSetBarcodeReset},
        {SetableKeys::baudrate, &Plugin::processBaudrate},
        {SetableKeys::scaleReadCommand, &Plugin::processSetScaleReadCommand},
        {SetableKeys::scaleWeightPattern, &Plugin::processSetScaleWeightPattern},
        {SetableKeys::urlScheme, &Plugin::processSetURLScheme},
    };

    // From the third parameter on, an empty text counts as no parameter.
    const CommandDict cleaned = removeEmptyStringsFromDict(parameters, 2);

    // The selector sits below the range that the cleaning touches, so an empty selector text is
    // still found here and goes on to the lookup.
    const auto selector_entry = cleaned.find(paramKey(0));
    if (selector_entry == cleaned.end()) return wrongParameters();
    // get_if gives null for a selector of another type, where std::get would throw. The pointer
    // refers into cleaned, which lives until the function returns.
    const std::string* selector = std::get_if<std::string>(&selector_entry->second);
    if (!selector) return wrongParameters();

    const std::optional<SetableKeys> key = Config::setableKeyForSelector(*selector);
    if (!key) return wrongParameters();
    // These two keys are recognised but have no row in routes. Without this test they would fall
    // through the loop and be reported as wrong parameters instead of not implemented.
    if (*key == SetableKeys::inlineDocumentation || *key == SetableKeys::desktopIntegrationSetup)
        return replyFrom(PluginErrors::kNotImplemented);

    // Handlers get cleaned, not parameters: an empty new value has already been dropped when they
    // check the count.
    for (const Route& route : routes)
        if (route.key == *key) return (this->*route.handler)(cleaned);
    // Reached for a key that has neither a row nor the special case above, such as an enumerator
    // added without a route.
    return wrongParameters();
}

Reply Plugin::processSetFontType(const CommandDict& p) { return setText(*this, p, &DeviceManager::setFontType); }
Reply Plugin::processSetFontWidth(const CommandDict& p) { return setNumber(*this, p, &DeviceManager::setFontWidth); }
Reply Plugin::processSetFontHeight(const CommandDict& p) { return setNumber(*this, p, &DeviceManager::setFontHeight); }
Reply Plugin::processSetFontSize(const CommandDict& p) { return setNumber(*this, p, &DeviceManager::setFontSize); }
Reply Plugin::processSetFontAlignment(const CommandDict& p) {
    return setText(*this, p, &DeviceManager::setFontAlignment);
}
Reply Plugin::processSetFontBold(const CommandDict& p) { return setBool(*this, p, &DeviceManager::setFontBold); }
Reply Plugin::processSetFontUnderline(const CommandDict& p) {
    return setBool(*this, p, &DeviceManager::setFontUnderline);
}
Reply Plugin::processSetFontItalic(const CommandDict& p) { return setBool(*this, p, &DeviceManager::setFontItalic); }
Reply Plugin::processSetFontReset(const CommandDict& p) { return resetDevice(*this, p, &DeviceManager::setFontReset); }
Reply Plugin::processSetImageAlignment(const CommandDict& p) {
    return setText(*this, p, &DeviceManager::setImageAlignment);
}
Reply Plugin::processSetImageScaling(const CommandDict& p) {
    return setText(*this, p, &DeviceManager::setImageScaling);
}
Reply Plugin::processSetImageWidth(const CommandDict& p) { return setNumber(*this, p, &DeviceManager::setImageWidth); }
Reply Plugin::processSetImageReset(const CommandDict& p) {
    return resetDevice(*this, p, &DeviceManager::resetImageSettings);
}
Reply Plugin::processSetReportDuplicates(const CommandDict& p) {
    return setBool(*this, p, &DeviceManager::setReportDuplicates);
}
Reply Plugin::processSetResetQRFMini(const CommandDict& p) {
    return resetDevice(*this, p, &DeviceManager::resetQRFMini);
}
// Uses the ordinary three-parameter form: the key text is at position 2 and goes to setSessionKey,
// whereas processSetNewStripeKey calls setLoadingKey.
Reply Plugin::processSetStripeKey(const CommandDict& p) { return setText(*this, p, &DeviceManager::setSessionKey); }
// Two texts follow the device name here, so the three-parameter helper does not fit and the check
// is written out for four. Positions 1 to 3 are handed over in the order given.
Reply Plugin::processSetNewStripeKey(const CommandDict& p) {
    // Key texts go on as they are: nothing here keeps or logs them.
    const auto [ok, values] = checkParameters(p, 4, {"string", "string", "string", "string"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().setLoadingKey(textAt(values, 1), textAt(values, 2), textAt(values, 3)));
}
Reply Plugin::processSetBarcode1dWidth(const CommandDict& p) {
    return setNumber(*this, p, &DeviceManager::setBarcode1dWidth);
}
Reply Plugin::processSetBarcode2dWidth(const CommandDict& p) {
    return setNumber(*this, p, &DeviceManager::setBarcode2dWidth);
}
Reply Plugin::processSetBarcodeHeight(const CommandDict& p) {
    return setNumber(*this, p, &DeviceManager::setBarcodeHeight);
}
Reply Plugin::processSetBarcodeHri(const CommandDict& p) { return setText(*this, p, &DeviceManager::setBarcodeHri); }
Reply Plugin::processSetBarcodeAlignment(const CommandDict& p) {
    return setText(*this, p, &DeviceManager::setBarcodeAlignment);
}
Reply Plugin::processSetBarcodeReset(const CommandDict& p) {
    return resetDevice(*this, p, &DeviceManager::resetBarcodeSettings);
}
// The rate is requested and passed on as text, unlike the widths and heights, which travel as
// Number.
Reply Plugin::processBaudrate(const CommandDict& p) { return setText(*this, p, &DeviceManager::setBaudrate); }
Reply Plugin::processSetScaleReadCommand(const CommandDict& p) {
    return setText(*this, p, &DeviceManager::setScaleReadCommand);
}
Reply Plugin::processSetScaleWeightPattern(const CommandDict& p) {
    return setText(*this, p, &DeviceManager::setScaleWeightPattern);
}

// The one setter here without a device: the scheme belongs to the installed script starter, so
// position 1 holds the scheme itself. Cleaning starts at position 2, which is why an empty scheme
// still arrives and can switch delivery off.
Reply Plugin::processSetURLScheme(const CommandDict& p) {
    const auto [ok, values] = checkParameters(p, 2, {"string", "string"});
    if (!ok) return wrongParameters();
    // The empty text switches URL delivery off; any other scheme has to be
    // a well-formed URL scheme, as it becomes the start of every script URL.
    const std::string& scheme = textAt(values, 1);
    // For example, "app+1" passes, "1app" fails because the first character must be a letter, and
    // "my_app" fails on the underscore. The check comes before the store, so a rejected scheme
    // leaves the current one in place.
    if (!ScriptStarter::isValidURLScheme(scheme)) return wrongParameters();
    ScriptStarter::installed().setURLScheme(scheme);
    return replyFrom(PluginErrors::kNoError);
}
