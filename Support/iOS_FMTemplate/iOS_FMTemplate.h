#pragma once
// The host entry point and the frame's globals.
#include "Platform/FMX/FMX.h"

// The call record of the message being handled.
extern FMX_ExternCallStruct* gFMX_ExternCallPtr;
extern bool gPlugInInitialized;
extern bool gPrefsOpen;

extern "C" __attribute__((visibility("default"))) void FMExternCallProc(FMX_ExternCallStruct* pb);

bool RegisterExternalFunctions();
void UnRegisterExternalFunctions();
