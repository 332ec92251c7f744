/*
 * Decides whether a URL can be opened and hands accepted ones to an observer. The URL's scheme is
 * extracted by a strict syntax check, lowered, and looked up in the openable set. That set and the
 * observer share one mutex, which is held only for short reads and writes and not while the
 * observer runs.
 */
#include "Platform/UIKit/UIApplication.h"

#include <mutex>
#include <optional>

namespace UIKit {

namespace {

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The scheme of a URI reference that is a well-formed URI (RFC 3986): a
// scheme, ":", and the rest made only of unreserved and reserved characters
// and complete percent-escapes. None when the text is not such a URI.
std::optional<std::string> schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    if (!isAlpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    static const std::string kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = colon + 1; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (isAlpha(c) || isDigit(c) || kAllowed.find(static_cast<char>(c)) != std::string::npos) continue;
        // Both hex digits must lie inside the string: "a:%4" fails because i + 2 equals the size,
        // while "a:%41" passes and the loop skips the digits.
        if (c == '%' && i + 2 < url.size() && isHex(static_cast<unsigned char>(url[i + 1])) &&
            isHex(static_cast<unsigned char>(url[i + 2]))) {
            i += 2;
            continue;
        }
        return std::nullopt;
    }
    return url.substr(0, colon);
}

struct State {
    std::mutex m;
    std::set<std::string> schemes;  // lower case
    std::function<void(const std::string&)> observer;
};

// The state is not deleted, so it outlives every static object that might still use it at exit.
State& state() {
    static State* s = new State;
    return *s;
}

}  // namespace

UIApplication& UIApplication::sharedApplication() {
    static UIApplication* app = new UIApplication;
    return *app;
}

bool UIApplication::canOpenURL(const std::string& url) const {
    auto scheme = schemeOf(url);
    if (!scheme) return false;
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.schemes.count(lowerAscii(*scheme)) > 0;
}

bool UIApplication::openURL(const std::string& url) {
    // The lock taken in here is released before the one below; std::mutex is not recursive, so
    // nesting them would deadlock.
    if (!canOpenURL(url)) return false;
    std::function<void(const std::string&)> observer;
    {
        State& s = state();
        std::lock_guard<std::mutex> g(s.m);
        // Copied so that the call below runs unlocked: an observer may itself open a URL or
        // replace the observer.
        observer = s.observer;
    }
    if (observer) observer(url);
    // True means the scheme was accepted, even when no observer is set.
    return true;
}

void UIApplication::setOpenableSchemes(std::set<std::string> schemes) {
    std::set<std::string> lowered;
    // Stored lowered to match the lookup in canOpenURL; "HTTP" and "http" become one entry.
    for (const auto& scheme : schemes) lowered.insert(lowerAscii(scheme));
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.schemes = std::move(lowered);
}

void UIApplication::setOpenURLObserver(std::function<void(const std::string&)> observer) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.observer = std::move(observer);
}

}  // namespace UIKit
