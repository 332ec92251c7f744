#include "Quorvel/QVLog.h"

#include <syslog.h>

#include <cstdarg>

void QVLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsyslog(LOG_DEBUG, format, args);
    va_end(args);
}
