#pragma once
// Reply building shared by the command layer's source files.
#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/Result.h"
#include "Sources/Common/Value.h"

namespace PluginCommon {
// The reply that carries a result pair, code and text unchanged.
Reply replyFrom(const Result& result);
// The reply that carries an error's code and message.
Reply replyFrom(PluginErrors error);
// (-50, "Plug-in got wrong parameters").
Reply wrongParameters();
}  // namespace PluginCommon
