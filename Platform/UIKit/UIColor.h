#pragma once
// A colour as red, green, blue and alpha components from 0 to 1.
namespace UIKit {

struct UIColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static UIColor colorWithRGBA(double r, double g, double b, double a) { return {r, g, b, a}; }
    static UIColor colorWithWhite(double white, double a) { return {white, white, white, a}; }
    static UIColor clearColor() { return {0, 0, 0, 0}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor blackColor() { return {0, 0, 0, 1}; }

    bool operator==(const UIColor&) const = default;
};

}  // namespace UIKit
