/*
 * Runs Plugin::getWithParameters through PerformFunctionCall, with the KeepLastErrorOnRead variant
 * where most sibling handlers pass Common.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Get) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::getWithParameters, fmlib::HandlerVariant::KeepLastErrorOnRead,
                                      environment, parameters, result);
}
