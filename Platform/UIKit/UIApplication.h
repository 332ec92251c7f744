#pragma once
// Stand-in of the application object: opening URLs. Which schemes can be
// opened is set by whoever plays the phone (the host program, a test), and
// every opened URL is reported to an observer instead of leaving the app.
#include <functional>
#include <set>
#include <string>

namespace UIKit {

class UIApplication {
public:
    static UIApplication& sharedApplication();

    // True when the URL parses and its scheme is one of the openable schemes.
    bool canOpenURL(const std::string& url) const;
    // Opens the URL (reports it to the observer); answers false when it
    // cannot be opened.
    bool openURL(const std::string& url);

    void setOpenableSchemes(std::set<std::string> schemes);
    void setOpenURLObserver(std::function<void(const std::string&)> observer);
};

}  // namespace UIKit
