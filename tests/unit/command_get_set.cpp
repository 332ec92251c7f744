// Orvitane_Get and Orvitane_Set: the selector tables, the values the layer
// answers itself, and what reaches the device for every device selector.
#include "tests/support/command_fixtures.h"

using namespace command_test;

namespace {
Plugin& plugin() { return Plugin::shared(); }
Reply get(CommandDict d) { return plugin().getWithParameters(d); }
Reply set(CommandDict d) { return plugin().setWithParameters(d); }
const Reply notImplemented{-4, "Not implemented"};
}  // namespace

// ctest runs each test in a process of its own, so this one sees the state
// of a fresh process.
TEST(GetSelectors, FreshProcessHasNoErrorAndNoScheme) {
    EXPECT_EQ(get(params({"lastError"})), (Reply{0, "0"}));
    EXPECT_EQ(get(params({"lastErrorMessage"})), (Reply{0, "No error"}));
    EXPECT_EQ(get(params({"urlScheme"})), (Reply{0, ""}));
}

TEST_F(CommandLayerTest, LastErrorInAnyCaseAndWithAnyFurtherParameters) {
    plugin().setLastError(-56, std::string("Error: Invalid device named: x!"));
    EXPECT_EQ(get(params({"LASTERROR"})), (Reply{0, "-56"}));
    EXPECT_EQ(get(params({"lasterror", "x", num(3)})), (Reply{0, "-56"}));
    EXPECT_EQ(get(params({"LastErrorMessage", container({1})})), (Reply{0, "Error: Invalid device named: x!"}));
    // Reading it changes nothing.
    EXPECT_EQ(plugin().last_error(), -56);
}

TEST_F(CommandLayerTest, ReservedSelectorsAreNotImplemented) {
    for (const CommandDict& d : {params({"inlineDocumentation"}), params({"INLINEDOCUMENTATION", "a", "b", "c"}),
                                 params({"desktopIntegrationSetup", num(1)})}) {
        EXPECT_EQ(get(d), notImplemented);
        EXPECT_EQ(set(d), notImplemented);
    }
    EXPECT_FALSE(plugin().inline_documentation());
}

TEST_F(CommandLayerTest, SelectorsThatAreNotInTheTable) {
    for (const CommandDict& d :
         {params({}), params({num(0)}), params({num(4), "PRN-1"}), params({boolean(true)}), params({container({1})}),
          params({""}), params({" status", "PRN-1"}), params({"status ", "PRN-1"}), params({"fontAligment", "PRN-1"}),
          params({"fontReset", "PRN-1"}), params({"devicesX"})})
        EXPECT_EQ(get(d), wrong());
    for (const CommandDict& d :
         {params({}), params({num(5), "PRN-1", num(12)}), params({"firmwareVersion", "PRN-1"}),
          params({"status", "PRN-1"}), params({"devices"}), params({"lastError"}), params({"randomKey", "PRN-1"}),
          params({"nfcCardUid", "PRN-1"}), params({"stripeKey", "PRN-1", "k"}),
          params({"newStripeKey", "PRN-1", "n", "o"}), params({"font Size", "PRN-1", num(12)}),
          params({"fontSiz", "PRN-1", num(12)}), params({" fontSize", "PRN-1", num(12)})})
        EXPECT_EQ(set(d), wrong());
}

TEST_F(CommandLayerTest, EveryDeviceGetSelectorReachesItsOperation) {
    connect("PRN-1");
    const struct {
        const char* selector;
        const char* operation;
    } cases[] = {
        {"firmwareVersion", "getFirmwareVersion"},
        {"softwareVersion", "getSoftwareVersion"},
        {"status", "getStatus"},
        {"fontType", "getFontType"},
        {"fontWidth", "getFontWidth"},
        {"fontHeight", "getFontHeight"},
        {"fontSize", "getFontSize"},
        {"fontAlignment", "getFontAlignment"},
        {"fontBold", "getFontBold"},
        {"fontUnderline", "getFontUnderline"},
        {"fontItalic", "getFontItalic"},
        {"imageAlignment", "getImageAlignment"},
        {"imageScaling", "getImageScaling"},
        {"imageWidth", "getImageWidth"},
        {"reportDuplicates", "getReportDuplicates"},
        {"randomKey", "getRandomKey"},
        {"barcode1dWidth", "getBarcode1dWidth"},
        {"barcode2dWidth", "getBarcode2dWidth"},
        {"barcodeHeight", "getBarcodeHeight"},
        {"barcodeHRI", "getBarcodeHri"},
        {"barcodeAlignment", "getBarcodeAlignment"},
        {"scaleReadCommand", "getScaleReadCommand"},
        {"scaleWeightPattern", "getScaleWeightPattern"},
        {"nfcCardUid", "getNfcCardUid"},
    };
    for (const auto& c : cases) {
        std::string lower = c.selector;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const Reply expected{0, std::string("PRN-1:") + c.operation};
        EXPECT_EQ(get(params({c.selector, "PRN-1"})), expected) << c.selector;
        EXPECT_EQ(get(params({lower, "PRN-1"})), expected) << lower;
        // Without a device name, or with a third parameter: refused before any lookup.
        EXPECT_EQ(get(params({c.selector})), wrong()) << c.selector;
        EXPECT_EQ(get(params({c.selector, "PRN-1", "x"})), wrong()) << c.selector;
        EXPECT_EQ(get(params({c.selector, "nobody"})), (Reply{-56, "Error: Invalid device named: nobody!"}))
            << c.selector;
    }
    // A number as device name reaches the manager as its text.
    EXPECT_EQ(get(params({"status", num(7)})), (Reply{-56, "Error: Invalid device named: 7!"}));
    EXPECT_EQ(get(params({"status", container({1})})), wrong());
}

TEST_F(CommandLayerTest, DeviceListsWithAndWithoutAType) {
    connect("PRN-1");
    connect("QRF-1");
    EXPECT_EQ(get(params({"connectedDevices"})), (Reply{0, "PRN-1\rQRF-1"}));
    EXPECT_EQ(get(params({"connectedDevices", ""})), (Reply{0, "PRN-1\rQRF-1"}));
    EXPECT_EQ(get(params({"CONNECTEDDEVICES", "qrfmini"})), (Reply{0, "QRF-1"}));
    EXPECT_EQ(get(params({"connectedDevices", "Toaster"})), (Reply{-55, "Error: Invalid device type: Toaster!"}));
    EXPECT_EQ(get(params({"connectedDevices", "a", "b"})), wrong());
    EXPECT_EQ(get(params({"devices", container({1})})), wrong());
    // "devices" alone and with "" ask for every kind alike.
    const Reply all = get(params({"devices"}));
    EXPECT_EQ(all.error_code, 0);
    EXPECT_EQ(get(params({"devices", ""})), all);
    EXPECT_EQ(get(params({"devices", "Toaster"})), (Reply{-55, "Error: Invalid device type: Toaster!"}));
    EXPECT_EQ(get(params({"devices", "a", "b"})), wrong());
}

TEST_F(CommandLayerTest, EveryDeviceSetSelectorReachesItsOperation) {
    connect("PRN-1");
    const struct {
        CommandDict dict;
        std::string expected;
    } cases[] = {
        {params({"fontType", "PRN-1", "B"}), "setFontType|B"},
        {params({"fontWidth", "PRN-1", num(2)}), "setFontWidth|n2"},
        {params({"fontHeight", "PRN-1", "3"}), "setFontHeight|n3"},
        {params({"FONTSIZE", "PRN-1", num(10.5)}), "setFontSize|n10.5"},
        {params({"fontSize", "PRN-1", "12"}), "setFontSize|n12"},
        {params({"fontsize", "PRN-1", "", num(12)}), "setFontSize|n12"},
        {params({"fontAlignment", "PRN-1", "center"}), "setFontAlignment|center"},
        {params({"fontBold", "PRN-1", "yes"}), "setFontBold|true"},
        {params({"fontUnderline", "PRN-1", boolean(false)}), "setFontUnderline|false"},
        {params({"fontItalic", "PRN-1", num(5)}), "setFontItalic|true"},
        {params({"fontReset", "PRN-1"}), "setFontReset"},
        {params({"fontReset", "PRN-1", ""}), "setFontReset"},
        {params({"imageAlignment", "PRN-1", "left"}), "setImageAlignment|left"},
        {params({"imageScaling", "PRN-1", "fit"}), "setImageScaling|fit"},
        {params({"imageWidth", "PRN-1", num(384)}), "setImageWidth|n384"},
        {params({"imageReset", "PRN-1"}), "setImageSettingsReset"},
        {params({"reportDuplicates", "PRN-1", "off"}), "setReportDuplicates|false"},
        {params({"resetQRFMini", "PRN-1"}), "resetQRFMini"},
        {params({"connectionStripeKey", "PRN-1", "K1"}), "setSessionKey|K1"},
        {params({"deviceStripeKey", "PRN-1", "NEW", "OLD"}), "setLoadingKey|NEW|OLD"},
        {params({"barcode1dWidth", "PRN-1", num(3)}), "setBarcode1dWidth|n3"},
        {params({"barcode2dWidth", "PRN-1", num(4)}), "setBarcode2dWidth|n4"},
        {params({"barcodeHeight", "PRN-1", num(80)}), "setBarcodeHeight|n80"},
        {params({"barcodeHRI", "PRN-1", "below"}), "setBarcodeHri|below"},
        {params({"barcodeAlignment", "PRN-1", "right"}), "setBarcodeAlignment|right"},
        {params({"barcodeReset", "PRN-1"}), "setBarcodeSettingsReset"},
        {params({"baudrate", "PRN-1", num(9600)}), "setBaudRate|9600"},
        {params({"scaleReadCommand", "PRN-1", "W\r"}), "setScaleReadCommand|W\r"},
        {params({"scaleWeightPattern", "PRN-1", "([0-9.]+)"}), "setScaleWeightPattern|([0-9.]+)"},
    };
    for (const auto& c : cases) EXPECT_EQ(set(c.dict), (Reply{0, "PRN-1:" + c.expected})) << c.expected;
}

TEST_F(CommandLayerTest, SetCountsAndKindsAreChecked) {
    connect("PRN-1");
    for (const CommandDict& d : {
             params({"fontSize", "PRN-1"}),
             params({"fontSize", "PRN-1", ""}),
             params({"fontSize", "PRN-1", num(12), num(13)}),
             params({"fontSize", "PRN-1", "abc"}),
             params({"fontSize", "PRN-1", "12 mm"}),
             params({"fontBold", "PRN-1", "maybe"}),
             params({"fontType", "PRN-1", container({1})}),
             params({"fontReset", "PRN-1", "x"}),
             params({"fontReset"}),
             params({"deviceStripeKey", "PRN-1", "NEW", ""}),
             params({"deviceStripeKey", "PRN-1", "", "OLD"}),
             params({"connectionStripeKey", "PRN-1"}),
             params({"baudrate", "PRN-1", "9600", "8N1"}),
             params({"fontSize", container({1}), num(12)}),
         })
        EXPECT_EQ(set(d), wrong());
}

TEST_F(CommandLayerTest, SetAnswersOfTheManagerPassThrough) {
    connect("QRF-1");
    EXPECT_EQ(set(params({"fontSize", "nobody", num(12)})), (Reply{-56, "Error: Invalid device named: nobody!"}));
    EXPECT_EQ(set(params({"fontSize", "", num(12)})), (Reply{-56, "Error: Invalid device named: !"}));
    EXPECT_EQ(set(params({"fontSize", "QRF-1", num(12)})), (Reply{-53, "Device QRF-1 doesn't support this function"}));
    EXPECT_EQ(set(params({"barcodeReset", "QRF-1"})), (Reply{-53, "Device QRF-1 doesn't support this function"}));
    EXPECT_EQ(get(params({"fontSize", "QRF-1"})), (Reply{-53, "Device QRF-1 doesn't support this function"}));
}

TEST_F(CommandLayerTest, UrlSchemeIsSetAndReadBack) {
    EXPECT_EQ(set(params({"urlScheme", "fmp"})), (Reply{0, "0"}));
    EXPECT_EQ(get(params({"urlScheme"})), (Reply{0, "fmp"}));
    EXPECT_EQ(set(params({"URLSCHEME", "fmp+x.1-2"})), (Reply{0, "0"}));
    EXPECT_EQ(get(params({"urlscheme"})), (Reply{0, "fmp+x.1-2"}));
    // A text that is no URL scheme is refused and the scheme kept.
    for (const char* bad : {"fmp://evil", "1fmp", "fm p", "fmp:", "-x", "f/mp"})
        EXPECT_EQ(set(params({"urlScheme", bad})), wrong()) << bad;
    EXPECT_EQ(get(params({"urlScheme"})), (Reply{0, "fmp+x.1-2"}));
    // The empty text switches URL delivery off.
    EXPECT_EQ(set(params({"urlScheme", ""})), (Reply{0, "0"}));
    EXPECT_EQ(get(params({"urlScheme"})), (Reply{0, ""}));
    EXPECT_EQ(set(params({"urlScheme"})), wrong());
    EXPECT_EQ(set(params({"urlScheme", "fmp", "x"})), wrong());
    EXPECT_EQ(get(params({"urlScheme", "x"})), wrong());
}
