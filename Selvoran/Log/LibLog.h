#pragma once
// The printer library's diagnostic log. Off when the library is loaded;
// nothing in the plug-in switches it on. When on, lines go to the system log
// (standard error here) as "[I] <function><message>" or "[E] ...", with
// every ':' removed from the function name.
#include <cstdint>
#include <span>

class LibLog {
public:
    static void EnableLog(bool enable);
    static bool IsEnabled();

    static void LogInfo(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void LogError(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The message followed by " 0x%02X" for each byte.
    static void LogInfoBuffer(const char* function, const char* message, std::span<const std::uint8_t> bytes);
};
