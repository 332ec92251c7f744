#pragma once
// One tag seen in one inventory: its ID as lowercase hexadecimal and the
// time (seconds since 1970) at which the inventory answer was handled.
#include <string>
#include <utility>

class QRFTag {
public:
    QRFTag(std::string tag, double timestamp) : _tag(std::move(tag)), _timestamp(timestamp) {}

    const std::string& tag() const { return _tag; }
    double timestamp() const { return _timestamp; }

private:
    std::string _tag;
    double _timestamp;
};
