#pragma once
// The handlers of the external functions; a script step is served by the
// handler of the function with its number. Every handler answers 0 to the
// host: success and failure reach the calculation through the result and
// the last error.
#include "Platform/FMX/FMX.h"

#define ORVITANE_HANDLER(name)                                                                                 \
    fmx::errcode name(fmx::int16 functionId, const fmx::ExprEnv& environment, const fmx::DataVect& parameters, \
                      fmx::Data& result)

ORVITANE_HANDLER(Orvitane_Version);
ORVITANE_HANDLER(Orvitane_SetScriptEvent);
ORVITANE_HANDLER(Orvitane_Set);
ORVITANE_HANDLER(Orvitane_Get);
ORVITANE_HANDLER(Orvitane_Read);
ORVITANE_HANDLER(Orvitane_Connect);
ORVITANE_HANDLER(Orvitane_PrintText);
ORVITANE_HANDLER(Orvitane_RawCommand);
ORVITANE_HANDLER(Orvitane_Disconnect);
ORVITANE_HANDLER(Orvitane_PrintCode);
ORVITANE_HANDLER(Orvitane_PrintImage);
ORVITANE_HANDLER(Orvitane_Write);
