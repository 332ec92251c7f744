#pragma once
// Identity of a connected device, as the facade reports it.
#include <string>

struct TavrixInfo {
    int deviceType = 0;
    int connectionType = 0;
    std::string name;
    std::string model;
    std::string firmwareRevision;
    std::string hardwareRevision;
    std::string serialNumber;
};
