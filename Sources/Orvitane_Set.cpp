/*
 * Runs Plugin::setWithParameters through PerformFunctionCall in the Common variant and returns
 * what that answers.
 */
#include "FunctionHandlers.h"
#include "Plugin.h"
#include "iOS_SupportFunctions.h"

ORVITANE_HANDLER(Orvitane_Set) {
    (void)functionId;
    return fmlib::PerformFunctionCall(&Plugin::setWithParameters, fmlib::HandlerVariant::Common,
                                      environment, parameters, result);
}
