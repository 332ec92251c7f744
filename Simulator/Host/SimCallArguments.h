#pragma once
// Argument checks shared by the Sim_ host calls. Each check that fails puts
// a message naming the call and the parameter into `problem` and answers
// false; done() turns that message into the call's "?" answer.
#include <cstddef>
#include <string>

#include "Platform/Dispatch/Dispatch.h"
#include "Simulator/Host/HostSession.h"

namespace host {

// The longest delay a Sim_ call accepts: ten minutes.
constexpr double kMaxDelayMilliseconds = 10 * 60 * 1000;

// The call has min to max arguments.
bool checkCount(const CalcCall& call, std::size_t min, std::size_t max, std::string& problem);

// The single term of an argument when it is a number within [min, max]
// (whole when asked).
bool numberAt(const CalcCall& call, std::size_t index, double min, double max, bool whole, double& value,
              std::string& problem);
bool wholeNumberAt(const CalcCall& call, std::size_t index, double min, double max, double& value,
                   std::string& problem);

// The delay in milliseconds at `index`, or zero when the call stops short of it.
bool delayAt(const CalcCall& call, std::size_t index, Dispatch::Duration& delay, std::string& problem);

// A text argument; a number or boolean counts by its text form.
bool textAt(const CalcCall& call, std::size_t index, std::string& text, std::string& problem);

// True, False, 1 or 0.
bool flagAt(const CalcCall& call, std::size_t index, bool& flag, std::string& problem);

// "1" without a problem, else "?" with it.
HostCallAnswer done(const std::string& problem);

}  // namespace host
