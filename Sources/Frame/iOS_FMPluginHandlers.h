#pragma once
// The host hooks called by the entry point for its messages.
#include "Platform/FMX/FMX.h"
#include "Sources/Frame/FunctionHandlers.h"

// Init: receives the host's text of parameter 2; answers true.
bool Startup(const fmx::unichar16* hostText);
void Shutdown();
void Preferences();
// Idle level 0, levels other than 0 and 4, and level 4.
void SafeIdle();
void SemiSafeIdle(int level);
void UnsafeIdle();
// Writes identity text `which` (1 the name, 2 the description) into buffer,
// which holds size units; any other value writes nothing.
void ReadString(fmx::unichar16* buffer, uint32_t size, int which);
