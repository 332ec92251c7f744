#pragma once
// DeviceTest: the fixture of the device tests. The suite runs on the virtual
// clock; each test starts with an empty device registry and the built-in
// device kinds, and ends with the registry emptied, script URLs switched off,
// the main queue drained, and a failure if a wait of the test was ended by the
// real-time guard. A fixture that derives from it calls DeviceTest::SetUp()
// first and DeviceTest::TearDown() last.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class DeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // From now on script starts go out as URLs of the scheme "fmp", which
    // collect in `urls`.
    void recordScripts();

    std::vector<std::string> urls;

private:
    std::uint64_t trips_ = 0;
};
