// Registration of the external functions and script steps at init, the
// undoing of a refused registration, and unregistration at shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/support/FakeHost.h"

namespace {

using Kind = FakeHost::Kind;

// One expected registration. A step of 0 means the function has no script step, and the loops
// below test for that value.
struct Function {
    int16_t id;
    const char* name;
    const char* prototype;
    int16_t step;
};

// The order of the rows is the expected order of registration, and its reverse is the order of
// unregistration. Where a step exists its id is the function id plus 200, so 13 goes with 213;
// functions 1 and 5 have none. That makes 12 functions and 10 steps, the 22 log entries expected
// below.
const Function kFunctions[] = {
    {1, "Orvitane_Version", "Orvitane_Version( { versionFormat } )", 0},
    {3, "Orvitane_SetScriptEvent", "Orvitane_SetScriptEvent( deviceName ; event ; scriptName )", 203},
    {4, "Orvitane_Set", "Orvitane_Set( selector ; option { ; newValue { ; oldValue } } )", 204},
    {5, "Orvitane_Get", "Orvitane_Get( selector ; { option { ; additionalData } } )", 0},
    {6, "Orvitane_Read", "Orvitane_Read( deviceName { ; selector { ; options } } )", 206},
    {7, "Orvitane_Connect", "Orvitane_Connect( deviceName )", 207},
    {8, "Orvitane_PrintText", "Orvitane_PrintText( deviceName ; text { ; printMode } )", 208},
    {9, "Orvitane_RawCommand", "Orvitane_RawCommand( deviceName ; value )", 209},
    {10, "Orvitane_Disconnect", "Orvitane_Disconnect( deviceName )", 210},
    {11, "Orvitane_PrintCode", "Orvitane_PrintCode( deviceName ; type ; text )", 211},
    {12, "Orvitane_PrintImage", "Orvitane_PrintImage( deviceName ; imageContainer )", 212},
    {13, "Orvitane_Write", "Orvitane_Write( deviceName ; options ; value { ; cardLocking } )", 213},
};

// Definitions are compared character by character, so the run of spaces before each parameter
// element is part of the expected text.
const std::string kIndent(49, ' ');

// (kind, id) pairs of a log, for order checks.
std::vector<std::pair<Kind, int16_t>> sequence(const std::vector<FakeHost::Event>& log) {
    std::vector<std::pair<Kind, int16_t>> out;
    for (const auto& e : log) out.emplace_back(e.kind, e.id);
    return out;
}

// Walks the table backwards but names each function before its step: 13, 213, 12, 212 and so on
// down to 3, 203, 1. It is therefore not an exact mirror of registration, where the function also
// comes before its step.
std::vector<std::pair<Kind, int16_t>> fullUnregistration() {
    std::vector<std::pair<Kind, int16_t>> out;
    // The start index is the last row of the table, written as a number; it has to change when a
    // row is added or removed.
    for (int i = 11; i >= 0; --i) {
        out.emplace_back(Kind::UnregisterFunction, kFunctions[i].id);
        if (kFunctions[i].step) out.emplace_back(Kind::UnregisterStep, kFunctions[i].step);
    }
    return out;
}

class FrameRegistration : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so a test that stops early still shuts the plug-in
    // down before the next one starts.
    void TearDown() override { host.sendShutdown(); }
    FakeHost host;
};

}  // namespace

TEST_F(FrameRegistration, EveryFunctionAndStepInOrder) {
    ASSERT_EQ(host.sendInit(57), 57);
    const auto log = host.log();
    ASSERT_EQ(log.size(), 22u);
    // Moves through the log separately from the table, because a row uses one entry or two:
    // function 1 takes entry 0, function 3 takes entry 1 and its step entry 2.
    size_t at = 0;
    for (const Function& f : kFunctions) {
        const FakeHost::Event& e = log[at++];
        EXPECT_EQ(e.kind, Kind::RegisterFunction);
        EXPECT_EQ(e.id, f.id);
        EXPECT_EQ(e.pluginId, "ORVT");
        EXPECT_EQ(e.name, f.name);
        EXPECT_EQ(e.definition, f.prototype);
        EXPECT_EQ(e.minArgs, 0);
        // With a minimum of 0 and a maximum of -1 the host does not limit the number of arguments,
        // so a wrong count is left to the function's own checks.
        EXPECT_EQ(e.maxArgs, -1);
        EXPECT_EQ(e.flags, 0xFF01u);
        if (!f.step) continue;
        const FakeHost::Event& s = log[at++];
        EXPECT_EQ(s.kind, Kind::RegisterStep);
        EXPECT_EQ(s.id, f.step);
        EXPECT_EQ(s.pluginId, "ORVT");
        std::string stepName = f.name;
        // Index 8 is the underscore after the eight letters of the prefix, so Orvitane_Set becomes
        // the step name "Orvitane Set".
        stepName[8] = ' ';
        EXPECT_EQ(s.name, stepName);
        EXPECT_EQ(s.flags, 0xFF007Eu);
        EXPECT_EQ(s.description, "");
    }
    for (int16_t id : {1, 3, 5, 13}) EXPECT_TRUE(host.isFunctionRegistered(id));
    for (int16_t id : {203, 213}) EXPECT_TRUE(host.isStepRegistered(id));
}

TEST_F(FrameRegistration, StepDefinitions) {
    ASSERT_EQ(host.sendInit(57), 57);
    // Keyed by step id. Looking up a step that was never registered gives an empty text, so the
    // comparison fails instead of the test crashing.
    std::map<int16_t, std::string> definitions;
    for (const auto& e : host.log())
        if (e.kind == Kind::RegisterStep) definitions[e.id] = e.definition;

    // This step has 46 spaces before the closing tag where the others have 45, which is why 207 is
    // checked here and is absent from the label table below. The target parameter carries no id;
    // numbering starts at 0 with the first calc parameter.
    EXPECT_EQ(definitions[207], "<pluginstep>" + kIndent + "<parameter type=\"target\" label=\"Result\"/>" + kIndent +
                                    "<parameter id=\"0\" type=\"calc\" label=\"deviceName\" "
                                    "showinline=\"true\"/>" +
                                    std::string(46, ' ') + "</pluginstep>");
    EXPECT_EQ(definitions[213],
              "<pluginstep>" + kIndent + "<parameter type=\"target\" label=\"Result\"/>" + kIndent +
                  "<parameter id=\"0\" type=\"calc\" label=\"deviceName\" showinline=\"true\"/>" + kIndent +
                  "<parameter id=\"1\" type=\"calc\" label=\"options\" showinline=\"true\"/>" + kIndent +
                  "<parameter id=\"2\" type=\"calc\" label=\"value\" showinline=\"true\"/>" + kIndent +
                  "<parameter id=\"3\" type=\"calc\" label=\"cardLocking\" showinline=\"true\"/>" +
                  std::string(45, ' ') + "</pluginstep>");

    // The labels of every step, in order.
    const std::map<int16_t, std::vector<std::string>> labels = {
        {203, {"deviceName", "event", "scriptName"}},
        {204, {"selector", "option", "newValue", "oldValue"}},
        {206, {"deviceName", "selector", "options"}},
        {208, {"deviceName", "text", "printMode"}},
        {209, {"deviceName", "value"}},
        {210, {"deviceName"}},
        {211, {"deviceName", "type", "text"}},
        {212, {"deviceName", "imageContainer"}},
    };
    for (const auto& [id, list] : labels) {
        // The position of a label becomes its parameter id, so the order within each list matters:
        // newValue of step 204 is expected with id 2.
        std::string expected = "<pluginstep>" + kIndent + "<parameter type=\"target\" label=\"Result\"/>";
        for (size_t i = 0; i < list.size(); ++i)
            expected += kIndent + "<parameter id=\"" + std::to_string(i) + "\" type=\"calc\" label=\"" + list[i] +
                        "\" showinline=\"true\"/>";
        expected += std::string(45, ' ') + "</pluginstep>";
        EXPECT_EQ(definitions[id], expected) << id;
    }
}

TEST_F(FrameRegistration, NoStepsBeforeHostVersion57) {
    // Version 56 is accepted and still answered with 57, but the log holds the 12 functions alone.
    ASSERT_EQ(host.sendInit(56), 57);
    const auto log = host.log();
    ASSERT_EQ(log.size(), 12u);
    for (const auto& e : log) EXPECT_EQ(e.kind, Kind::RegisterFunction);

    // Shutdown still unregisters every step.
    host.clearLog();
    // The log was cleared just before, so the comparison sees nothing but the shutdown. The
    // expected list is the same as after an init that did register the steps.
    host.sendShutdown();
    EXPECT_EQ(sequence(host.log()), fullUnregistration());
}

TEST_F(FrameRegistration, ShutdownUnregistersFromTheLastFunctionDown) {
    ASSERT_EQ(host.sendInit(57), 57);
    host.clearLog();
    host.sendShutdown();
    EXPECT_EQ(sequence(host.log()), fullUnregistration());
    EXPECT_FALSE(host.isFunctionRegistered(1));
    EXPECT_FALSE(host.isStepRegistered(203));
}

// Does not use the fixture, because each case needs a fresh host with its own refusal.
TEST(FrameRegistrationRefusal, ARefusalUndoesWhatWasRegistered) {
    // An id of 0 means that kind of registration is not refused in the case. The last member lists
    // the unregistrations expected after the refusal, in order.
    struct Case {
        const char* what;
        int16_t refusedFunction, refusedStep;
        std::vector<std::pair<Kind, int16_t>> undone;
    };
    // A refused item is not itself unregistered, but a function whose step was refused is. With
    // step 206 refused, function 6 is already registered, so the undoing starts there and goes
    // down to function 1. With function 1 refused there is nothing to undo.
    const Case cases[] = {
        {"function 1", 1, 0, {}},
        {"step 206",
         0,
         206,
         {{Kind::UnregisterFunction, 6},
          {Kind::UnregisterFunction, 5},
          {Kind::UnregisterFunction, 4},
          {Kind::UnregisterStep, 204},
          {Kind::UnregisterFunction, 3},
          {Kind::UnregisterStep, 203},
          {Kind::UnregisterFunction, 1}}},
        {"function 13", 13, 0,
         [] {
             // Drops the first two entries, function 13 and step 213: the function was refused and
             // its step was never reached, so the undoing starts at function 12.
             auto all = fullUnregistration();
             return std::vector<std::pair<Kind, int16_t>>(all.begin() + 2, all.end());
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost local;
        if (c.refusedFunction) local.refuseFunction(c.refusedFunction, 3);
        if (c.refusedStep) local.refuseStep(c.refusedStep, 3);
        // The answer is -2 for a refused function and a refused step alike; the 3 passed with the
        // refusal does not come through.
        EXPECT_EQ(local.sendInit(57), -2);
        auto log = sequence(local.log());
        // Everything after the refused registration is the undoing.
        const std::pair<Kind, int16_t> refused = c.refusedStep ? std::pair{Kind::RegisterStep, c.refusedStep}
                                                               : std::pair{Kind::RegisterFunction, c.refusedFunction};
        auto it = std::find(log.begin(), log.end(), refused);
        // Has to stop the test here, since the next line steps past the found entry, which is not
        // allowed at the end of the log.
        ASSERT_NE(it, log.end());
        const std::vector<std::pair<Kind, int16_t>> undone(it + 1, log.end());
        EXPECT_EQ(undone, c.undone);
        for (const Function& f : kFunctions) EXPECT_FALSE(local.isFunctionRegistered(f.id)) << f.id;
        // Each pass ends with a shutdown so that the next case starts from an uninitialised
        // plug-in. The log was copied earlier, so these events do not disturb the comparison.
        local.sendShutdown();
    }
}

TEST_F(FrameRegistration, AHostFailureDuringRegistrationIsARefusal) {
    // Functions 1, 3, 4 and 5 and steps 203 and 204 come before function 6, so there is something
    // to undo, and both steps are checked below.
    host.throwOnFunction(6);
    EXPECT_EQ(host.sendInit(57), -2);
    for (const Function& f : kFunctions) EXPECT_FALSE(host.isFunctionRegistered(f.id)) << f.id;
    EXPECT_FALSE(host.isStepRegistered(203));
    EXPECT_FALSE(host.isStepRegistered(204));
}

TEST_F(FrameRegistration, AHostFailureInTheFirstCallIsARefusal) {
    fmx::HostFaults::failNextCalls(1);
    EXPECT_EQ(host.sendInit(57), -2);
    // The fault has to be cleared before the second init, which must run against a working host.
    fmx::HostFaults::clear();
    EXPECT_FALSE(host.isFunctionRegistered(1));
    // The plug-in is not initialised, and a later init succeeds.
    EXPECT_EQ(host.sendInit(57), 57);
}
