// The option vocabularies: their texts, exact construction from a text, and
// the text comparison and case mapping the manager matches options with.
#include <gtest/gtest.h>

#include "Sources/Devices/DeviceOptions.h"

namespace {

TEST(DeviceOptions, EveryCaseCarriesItsText) {
    // Several texts differ from their enumerators: BlueSnapSmart is "BlueSnapAdapter", Magnetic is
    // "Stripe" and onTagAttached is "onTagAttach". An enumerator can be renamed freely, but a
    // changed text alters which option strings are accepted.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {rawValue(DeviceType::All), ""},
        {rawValue(DeviceType::SelvoranPrinter), "SelvoranPrinter"},
        {rawValue(DeviceType::BlueSnapSmart), "BlueSnapAdapter"},
        {rawValue(DeviceType::QRFMini), "QRFMini"},
        {rawValue(DeviceType::VardaOmnira), "VardaOmnira"},
        {rawValue(DeviceType::iPhone), "iPhone"},
        {rawValue(ReadType::None), ""},
        {rawValue(ReadType::RFID), "RfidCard"},
        {rawValue(ReadType::Barcode), "Barcode"},
        {rawValue(ReadType::Magnetic), "Stripe"},
        {rawValue(ReadMode::None), ""},
        {rawValue(ReadMode::Single), "Single"},
        {rawValue(ReadMode::Multiple), "Multiple"},
        {rawValue(ReadMode::Unique), "Unique"},
        {rawValue(ReadMode::Last), "Last"},
        {rawValue(ReadMode::Write), "Write"},
        {rawValue(WriteType::None), ""},
        {rawValue(WriteType::RawData), "rawData"},
        {rawValue(WriteType::NDEFText), "ndefText"},
        {rawValue(WriteType::NDEFUri), "ndefUri"},
        {rawValue(WriteType::NDEFMime), "ndefMime"},
        {rawValue(PrintMode::Default), ""},
        {rawValue(PrintMode::Immediate), "immediate"},
        {rawValue(PrintMode::Buffer), "buffer"},
        {rawValue(LockOptions::None), ""},
        {rawValue(LockOptions::Lock), "lock"},
        {rawValue(ScriptEventTypes::removeAll), ""},
        {rawValue(ScriptEventTypes::onWeightReceived), "onWeightReceived"},
        {rawValue(ScriptEventTypes::onDataReceived), "onDataReceived"},
        {rawValue(ScriptEventTypes::onTagAttached), "onTagAttach"},
        {rawValue(ScriptEventTypes::onTagDeattached), "onTagDetach"},
        {rawValue(ScriptEventTypes::onBarcodeRead), "onBarcodeRead"},
        {rawValue(ScriptEventTypes::onStripeRead), "onStripeRead"},
        {rawValue(ScriptEventTypes::onCardRead), "onCardRead"},
    };
    for (const auto& [actual, expected] : texts) EXPECT_EQ(actual, expected);
}

TEST(DeviceOptions, FromRawValueIsExact) {
    EXPECT_EQ(fromRawValue<ReadMode>("Last"), ReadMode::Last);
    EXPECT_EQ(fromRawValue<ReadMode>("Write"), ReadMode::Write);
    // No case folding happens here. Code that accepts any letter case has to fold the text itself
    // before it compares.
    EXPECT_EQ(fromRawValue<ReadMode>("last"), std::nullopt);
    EXPECT_EQ(fromRawValue<ReadMode>("LAST"), std::nullopt);
    EXPECT_EQ(fromRawValue<ReadMode>(" Last"), std::nullopt);
    EXPECT_EQ(fromRawValue<DeviceType>("BlueSnapAdapter"), DeviceType::BlueSnapSmart);
    // The enumerator's name is not accepted in place of its text. The same holds for onTagAttached
    // and onTagDeattached below.
    EXPECT_EQ(fromRawValue<DeviceType>("BlueSnapSmart"), std::nullopt);
    EXPECT_EQ(fromRawValue<ScriptEventTypes>("onTagAttach"), ScriptEventTypes::onTagAttached);
    EXPECT_EQ(fromRawValue<ScriptEventTypes>("onTagAttached"), std::nullopt);
    EXPECT_EQ(fromRawValue<ScriptEventTypes>("onTagDeattached"), std::nullopt);
    EXPECT_EQ(fromRawValue<ReadType>("Stripe"), ReadType::Magnetic);
    EXPECT_EQ(fromRawValue<WriteType>("ndefMime"), WriteType::NDEFMime);
    EXPECT_EQ(fromRawValue<LockOptions>("lock"), LockOptions::Lock);
    EXPECT_EQ(fromRawValue<PrintMode>("buffer"), PrintMode::Buffer);
    // The empty text is the first case of every enum.
    EXPECT_EQ(fromRawValue<DeviceType>(""), DeviceType::All);
    // An empty text yields a value and not nullopt, so nullopt means an unknown text and cannot be
    // used to detect an option left empty.
    EXPECT_EQ(fromRawValue<ReadType>(""), ReadType::None);
    EXPECT_EQ(fromRawValue<ReadMode>(""), ReadMode::None);
    EXPECT_EQ(fromRawValue<WriteType>(""), WriteType::None);
    EXPECT_EQ(fromRawValue<PrintMode>(""), PrintMode::Default);
    EXPECT_EQ(fromRawValue<LockOptions>(""), LockOptions::None);
    EXPECT_EQ(fromRawValue<ScriptEventTypes>(""), ScriptEventTypes::removeAll);
}

TEST(DeviceOptions, TextsEqualUnderCanonicalEquivalenceOnly) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    // Escaped bytes keep the composed and decomposed forms apart in the source, where an editor
    // might otherwise turn both into the same characters. The malformed rows rule out a conversion
    // that puts the replacement character in place of bad bytes: it would make \xFF equal to \xFE
    // and to U+FFFD.
    const std::vector<Case> cases = {
        {"Caf\xC3\xA9", "Cafe\xCC\x81", true},  // precomposed e-acute vs e + combining acute
        {"\xE2\x84\xAA", "K", true},            // KELVIN SIGN is canonically "K"
        {"\xE2\x84\xAB", "\xC3\x85", true},     // ANGSTROM SIGN vs A-ring
        {"iPhone", "iphone", false},            // letter case counts
        {"iPhone", "iPhone ", false},           // nothing is trimmed
        {"\xEF\xAC\x81", "fi", false},          // the fi ligature is only compatibly equal
        {"\xFF", "\xFE", false},                // malformed texts compare by their bytes
        {"\xFF", "\xFF", true},
        {"\xFF", "\xEF\xBF\xBD", false},  // ...and are not the replacement character
    };
    // Both texts are printed on a failure, since the loop alone would not show which row broke.
    for (const auto& c : cases) EXPECT_EQ(textsCanonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(DeviceOptions, LowercasingUsesTheLocaleIndependentMapping) {
    EXPECT_EQ(lowercasedText("RfidCard"), "rfidcard");
    // A text in capitals and the usual mixed-case spelling fold to the same form, so comparing two
    // lowercased texts ignores case.
    EXPECT_EQ(lowercasedText("ONCARDREAD"), "oncardread");
    // The literal is split because a \x escape takes in every hex digit that follows. Unsplit, the
    // C of COLE would be read as part of \x89. The expected text is split for the same reason,
    // before its c.
    EXPECT_EQ(lowercasedText("\xC3\x89"
                             "COLE"),
              "\xC3\xA9"
              "cole");  // ÉCOLE
    // No Turkish rule: I gives i, and I with dot above gives i followed by
    // COMBINING DOT ABOVE (Unicode SpecialCasing).
    EXPECT_EQ(lowercasedText("I"), "i");
    // The result can be longer than the input: the two bytes C4 B0 become three, 69 CC 87.
    // Lowercasing in place or into a buffer of the input's size would not be enough.
    EXPECT_EQ(lowercasedText("\xC4\xB0"), "i\xCC\x87");
    EXPECT_EQ(lowercasedText(""), "");
}

}  // namespace
