// The error table and the selector tables.
#include <gtest/gtest.h>

#include "Sources/Commands/Config.h"
#include "Sources/Common/PluginErrors.h"

using namespace PluginErrorsTable;

TEST(PluginErrors, CodesMessagesAndOrdinalsAreApart) {
    EXPECT_EQ(Value(PluginErrors::kNoError), (Result{0, "0"}));
    EXPECT_EQ(Value(PluginErrors::kWrongParameters), (Result{-50, "Plug-in got wrong parameters"}));
    EXPECT_EQ(Value(PluginErrors::kNotImplemented), (Result{-4, "Not implemented"}));
    EXPECT_EQ(Value(PluginErrors::kUnknownError), (Result{-80, "Unknown error"}));
    EXPECT_EQ(rawValue(PluginErrors::kWrongParameters), 2);
    EXPECT_EQ(rawValue(PluginErrors::kVardaOmniraError), 48);
    EXPECT_EQ(Code(PluginErrors::kVardaOmniraError), -40);
    // Codes that do not follow the ordinals.
    EXPECT_EQ(Code(PluginErrors::kSendRawDataFailed), -10);
    EXPECT_EQ(Code(PluginErrors::kPrinterNearEndError), -25);
    EXPECT_EQ(Code(PluginErrors::kPrinterHeadUpError), -26);
    EXPECT_EQ(Message(PluginErrors::kInvalidReadMode), "Device does not support \"<readMode>\" read mode");
    EXPECT_EQ(Message(PluginErrors::kInvalidReadType), "Device does not support \"<readType>\" read mode type");
    EXPECT_EQ(Message(PluginErrors::kPrinterEncodingError),
              "Text contains characters outside Extended ASCII character set");
}

TEST(PluginErrors, FromRawValueKnowsOnlyTheOrdinals) {
    EXPECT_EQ(fromRawValue(48), PluginErrors::kVardaOmniraError);
    EXPECT_EQ(fromRawValue(0), PluginErrors::kNoError);
    EXPECT_EQ(fromRawValue(30), PluginErrors::kPrinterCutterError);
    for (int raw : {49, -1, 19, 29, -50}) EXPECT_FALSE(fromRawValue(raw).has_value()) << raw;
    // Every case's ordinal leads back to it, and only kNoError has a code >= 0.
    for (int raw = 0; raw <= 48; ++raw) {
        if (auto e = fromRawValue(raw)) {
            EXPECT_EQ(rawValue(*e), raw);
            EXPECT_EQ(Code(*e) == 0, *e == PluginErrors::kNoError) << raw;
            EXPECT_FALSE(Message(*e).empty()) << raw;
        }
    }
}

TEST(Config, SelectorTextsMatchWithoutLetterCase) {
    using Config::GetableKeys;
    using Config::SetableKeys;
    EXPECT_EQ(Config::getableKeyForSelector("devices"), GetableKeys::availableDevices);
    EXPECT_EQ(Config::getableKeyForSelector("FONTALIGNMENT"), GetableKeys::fontAligment);
    EXPECT_EQ(Config::getableKeyForSelector("barcodehri"), GetableKeys::barcodeHRI);
    EXPECT_EQ(Config::getableKeyForSelector("LastError"), GetableKeys::lastError);
    EXPECT_EQ(Config::setableKeyForSelector("connectionstripekey"), SetableKeys::stripeKey);
    EXPECT_EQ(Config::setableKeyForSelector("DEVICESTRIPEKEY"), SetableKeys::newStripeKey);
    // KELVIN SIGN lower-cases to "k".
    EXPECT_EQ(Config::setableKeyForSelector("deviceStripe\u212Aey"), SetableKeys::newStripeKey);

    for (const char* not_a_selector : {"fontAligment", "availableDevices", " status", "status ", "font Size", "fontSiz",
                                       "", "stripeKey", "newStripeKey", "fontReset", "statu\xff"})
        EXPECT_FALSE(Config::getableKeyForSelector(not_a_selector).has_value()) << not_a_selector;
    for (const char* not_a_selector : {"stripeKey", "newStripeKey", "status", "lastError", "devices"})
        EXPECT_FALSE(Config::setableKeyForSelector(not_a_selector).has_value()) << not_a_selector;
}

TEST(Config, EveryCaseIsFoundByItsTextInCapitals) {
    for (int i = 0; i <= static_cast<int>(Config::GetableKeys::nfcCardUid); ++i) {
        const auto key = static_cast<Config::GetableKeys>(i);
        std::string upper = Config::rawValue(key);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Config::getableKeyForSelector(upper), key) << upper;
    }
    for (int i = 0; i <= static_cast<int>(Config::SetableKeys::urlScheme); ++i) {
        const auto key = static_cast<Config::SetableKeys>(i);
        std::string upper = Config::rawValue(key);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Config::setableKeyForSelector(upper), key) << upper;
    }
    EXPECT_EQ(Config::rawValue(Config::GetableKeys::nfcCardUid), "nfcCardUid");
    EXPECT_EQ(Config::rawValue(Config::SetableKeys::urlScheme), "urlScheme");
}
