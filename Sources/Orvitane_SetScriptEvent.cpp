/*
 * Runs Plugin::setScriptEventWithParameters through PerformFunctionCall, with the AddFileName
 * variant where most sibling handlers pass Common.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_SetScriptEvent) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::setScriptEventWithParameters, fmlib::HandlerVariant::AddFileName,
                                      environment, parameters, result);
}
