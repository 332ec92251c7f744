#pragma once
// A pause measured on the Dispatch clock (virtual in tests).
#include "Platform/Dispatch/Dispatch.h"

inline void tvSleep(Dispatch::Duration d) {
    Dispatch::Semaphore never;
    never.wait(d);
}
