/*
 * Runs Plugin::printCodeWithParameters through PerformFunctionCall in the Common variant; the
 * function id plays no part.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_PrintCode) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::printCodeWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
