// The extension table of container parameters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Sources/Frame/MimeTypes.h"

using MimeTypes::mimeTypeForExtension;

// The table is checked against itself here: the row count, the number of distinct keys and a
// lookup of each key. A wrong type in a row would still pass, because both sides of that
// comparison come from the same row.
TEST(MimeTypes, TableHoldsEveryExtensionOnceAndEveryType) {
    EXPECT_EQ(MimeTypes::extensionCount(), 445u);
    EXPECT_EQ(MimeTypes::entries().size(), 445u);

    std::set<std::string_view> extensions, types;
    for (const auto& entry : MimeTypes::entries()) {
        extensions.insert(entry.extension);
        types.insert(entry.mimeType);
        // Each entry is found again through the lookup.
        EXPECT_EQ(mimeTypeForExtension(std::string(entry.extension)), entry.mimeType) << entry.extension;
    }
    // A repeated extension collapses in the set and leaves fewer than 445, although the row count
    // above still matches. Types may repeat, as jpg and jpeg do, hence the lower 302.
    EXPECT_EQ(extensions.size(), 445u);
    EXPECT_EQ(types.size(), 302u);
}

TEST(MimeTypes, KeysAreLowerCaseAsciiWithFourSpecialSpellings) {
    std::set<std::string_view> special;
    for (const auto& entry : MimeTypes::entries()) {
        ASSERT_FALSE(entry.extension.empty());
        for (char c : entry.extension) {
            // Explicit ranges do not depend on the locale, and a byte above 0x7F fails both of
            // them whether char is signed or not.
            const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!plain) {
                EXPECT_TRUE(c == '-' || c == '+' || c == '$') << entry.extension;
                special.insert(entry.extension);
            }
        }
    }
    // Set equality works both ways: a new key with punctuation fails here, and so does the loss of
    // one of these four.
    EXPECT_EQ(special, (std::set<std::string_view>{"jfif-tbnl", "x-png", "c++", "mc$"}));
}

TEST(MimeTypes, KnownExtensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jfif-tbnl", "image/jpeg"},
        {"png", "image/png"},
        {"x-png", "image/png"},
        {"gz", "application/x-gzip"},
        {"tgz", "application/x-compressed"},
        {"c++", "text/plain"},
        {"for", "text/plain"},
        {"pas", "text/pascal"},
        {"p", "text/x-pascal"},
        {"mc$", "application/x-magic-cap-package-1.0"},
        {"asx", "application/x-mplayer2"},
        {"hdf", "application/x-hdf"},
        {"omcd", "application/x-omcdatamaker"},
        {"omc", "application/x-omc"},
        {"a", "application/octet-stream"},
        {"3dm", "x-world/x-3dmf"},
        {"xmz", "xgl/movie"},
        {"xls", "application/excel"},
        {"pbd", "chemical/x-pdb"},
        {"py", "text/x-script.phyton"},
        {"pdf", "application/pdf"},
    };
    for (const auto& [extension, type] : cases) EXPECT_EQ(mimeTypeForExtension(extension), type) << extension;
}

TEST(MimeTypes, AnythingElseIsUnknown) {
    // The lookup is exact: no case folding, no trimming, no prefix match.
    for (const char* extension :
         {"", "JPG", "Png", "jpg ", " jpg", "jp", "jpgx", "tar.gz", "c+", "mc", "png/", "\xC3\xA9", "zzz"})
        EXPECT_EQ(mimeTypeForExtension(extension), "unknown") << '"' << extension << '"';
    // The length 4 makes the zero byte part of the key. Without it the string would end after
    // "png", which is a known extension.
    EXPECT_EQ(mimeTypeForExtension(std::string("png\0", 4)), "unknown");
}
