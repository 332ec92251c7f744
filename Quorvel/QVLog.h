#pragma once
// The reader library's diagnostic lines, written to the system log.
void QVLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
