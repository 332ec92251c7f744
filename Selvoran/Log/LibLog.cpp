#include "Selvoran/Log/LibLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::atomic<bool> enableLog{false};

std::string functionName(const char* function) {
    std::string name;
    for (const char* p = function ? function : ""; *p; ++p)
        if (*p != ':') name.push_back(*p);
    return name;
}

std::string vformat(const char* format, va_list args) {
    if (!format) return std::string();
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

void write(const char* tag, const char* function, const std::string& message) {
    std::string line = tag;
    line.append(functionName(function));
    line.append(message);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
}

}  // namespace

void LibLog::EnableLog(bool enable) { enableLog = enable; }
bool LibLog::IsEnabled() { return enableLog; }

void LibLog::LogInfo(const char* function, const char* format, ...) {
    if (!enableLog) return;
    va_list args;
    va_start(args, format);
    const std::string message = vformat(format, args);
    va_end(args);
    write("[I] ", function, message);
}

void LibLog::LogError(const char* function, const char* format, ...) {
    if (!enableLog) return;
    va_list args;
    va_start(args, format);
    const std::string message = vformat(format, args);
    va_end(args);
    write("[E] ", function, message);
}

void LibLog::LogInfoBuffer(const char* function, const char* message, std::span<const std::uint8_t> bytes) {
    if (!enableLog) return;
    std::string text = message ? message : "";
    char hex[8];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " 0x%02X", b);
        text.append(hex);
    }
    LogInfo(function, "%s", text.c_str());
}
