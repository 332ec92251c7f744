/*
 * Checks the shared application's URL rules and the shared device's version string. Both objects
 * are reached through accessors that every test uses, so each test puts back what it changed
 * before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIDevice.h"

namespace {

TEST(UIApplication, OpensOnlyWellFormedURLsOfOpenableSchemes) {
    auto& app = UIKit::UIApplication::sharedApplication();
    std::vector<std::string> opened;
    // The lambda holds a reference to the local vector, so it has to be detached before this test
    // returns.
    app.setOpenURLObserver([&](const std::string& url) { opened.push_back(url); });

    app.setOpenableSchemes({});
    EXPECT_FALSE(app.canOpenURL("fmp://~/Demo.fmp12"));  // none by default

    // The capitals in "MyApp" matter: "myapp:x" below matches it, so case is ignored in the
    // registered name as well as in the URL.
    app.setOpenableSchemes({"fmp", "MyApp"});
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"fmp://~/Demo.fmp12?script=On%20Scan&param=%7B%7D", true},
        {"FMP://~/Demo.fmp12", true},  // schemes compare case-insensitively
        {"myapp:x", true},
        {"fmp:", true},
        {"other://~/Demo.fmp12", false},
        {"fmp", false},              // no ":"
        {"://~/Demo.fmp12", false},  // empty scheme
        {"1fmp://x", false},         // scheme must start with a letter
        {"fm_p://x", false},
        {"fmp://~/Demo file.fmp12", false},      // a space is not a URI character
        {"fmp://~/Demo.fmp12?param=%7", false},  // broken escape
        {"fmp://~/Demo.fmp12?param=%zz", false},
        {"fmp://~/Gr\xC3\xB6\xC3\x9F"
         "e",
         false},  // raw non-ASCII
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(app.canOpenURL(c.url), c.openable) << c.url;

    EXPECT_TRUE(app.openURL("fmp://~/Demo.fmp12"));
    EXPECT_FALSE(app.openURL("other://x"));
    // The refused URL must not reach the observer, which leaves one entry.
    EXPECT_EQ(opened, std::vector<std::string>{"fmp://~/Demo.fmp12"});
    app.setOpenURLObserver(nullptr);
    app.setOpenableSchemes({});
}

TEST(UIDevice, SystemVersionDefaultsTo13AndCanBeSet) {
    auto& device = UIKit::UIDevice::currentDevice();
    EXPECT_EQ(device.systemVersion(), "13.0");
    // Any value other than 13.0 would do; the last line restores the default that the first check
    // relies on.
    device.setSystemVersion("17.2");
    EXPECT_EQ(device.systemVersion(), "17.2");
    device.setSystemVersion("13.0");
}

}  // namespace
