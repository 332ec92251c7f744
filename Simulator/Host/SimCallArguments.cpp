/*
 * Reads and checks the arguments of a host call one at a time, so handlers can chain the checks
 * with && and stop at the first failure. A failed check leaves its message in `problem`, and
 * done() at the end decides between success and failure by whether that string is empty.
 * checkCount() has to run before the readers of required arguments, because they index the
 * argument list directly; delayAt() alone tolerates an absent one.
 */
#include "Simulator/Host/SimCallArguments.h"

#include <chrono>
#include <cmath>

namespace host {
namespace {

// `index` counts from 0 but the message from 1, so index 1 reads "parameter 2". `mustBe` brings
// its own leading blank.
std::string parameterProblem(const CalcCall& call, std::size_t index, const char* mustBe) {
    std::string problem = call.name;
    problem.append(": parameter ").append(std::to_string(index + 1)).append(mustBe);
    return problem;
}

}  // namespace

bool checkCount(const CalcCall& call, std::size_t min, std::size_t max, std::string& problem) {
    if (call.arguments.size() >= min && call.arguments.size() <= max) return true;
    problem = call.name;
    problem.append(" takes ").append(std::to_string(min)).append(" to ").append(std::to_string(max));
    problem.append(" parameters");
    return false;
}

bool numberAt(const CalcCall& call, std::size_t index, double min, double max, bool whole, double& value,
              std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    // An argument made of several terms is no number here, even if each term is one.
    const bool number = argument.terms.size() == 1 && argument.terms[0].kind == CalcTerm::Kind::Number;
    const double n = number ? argument.terms[0].number : 0;
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused too.
    if (!number || !(n >= min && n <= max) || (whole && std::floor(n) != n)) {
        problem = parameterProblem(call, index, whole ? " must be a whole number from " : " must be a number from ");
        problem.append(termAsText({CalcTerm::Kind::Number, {}, min})).append(" to ");
        problem.append(termAsText({CalcTerm::Kind::Number, {}, max}));
        return false;
    }
    value = n;
    return true;
}

bool wholeNumberAt(const CalcCall& call, std::size_t index, double min, double max, double& value,
                   std::string& problem) {
    return numberAt(call, index, min, max, true, value, problem);
}

bool delayAt(const CalcCall& call, std::size_t index, Dispatch::Duration& delay, std::string& problem) {
    // Set before the early return, so an omitted delay means zero.
    delay = Dispatch::Duration::zero();
    if (call.arguments.size() <= index) return true;
    double ms = 0;
    if (!wholeNumberAt(call, index, 0, kMaxDelayMilliseconds, ms, problem)) return false;
    // The cast loses nothing: the value is whole and lies between 0 and 600000.
    delay = std::chrono::milliseconds(static_cast<long long>(ms));
    return true;
}

bool textAt(const CalcCall& call, std::size_t index, std::string& text, std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    // One file among the terms spoils the whole argument, so each is looked at before `text` is
    // written.
    for (const CalcTerm& term : argument.terms) {
        if (term.kind == CalcTerm::Kind::File) {
            problem = parameterProblem(call, index, " must be a text");
            return false;
        }
    }
    text = argumentAsText(argument);
    return true;
}

bool flagAt(const CalcCall& call, std::size_t index, bool& flag, std::string& problem) {
    const CalcArgument& argument = call.arguments[index];
    if (argument.terms.size() == 1) {
        const CalcTerm& term = argument.terms[0];
        if (term.kind == CalcTerm::Kind::Boolean) {
            flag = term.boolean;
            return true;
        }
        // Only exactly 0 and 1 count as flags; 2 or 0.5 falls through to the message.
        if (term.kind == CalcTerm::Kind::Number && (term.number == 0 || term.number == 1)) {
            flag = term.number == 1;
            return true;
        }
    }
    problem = parameterProblem(call, index, " must be True, False, 1 or 0");
    return false;
}

HostCallAnswer done(const std::string& problem) {
    if (!problem.empty()) return {"", problem};
    return {"1", ""};
}

}  // namespace host
