#pragma once
// Points, sizes and rectangles in screen points, as the toolkit measures them.
#include <cmath>

namespace UIKit {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) : origin{x, y}, size{width, height} {}

    CGFloat x() const { return origin.x; }
    CGFloat y() const { return origin.y; }
    CGFloat width() const { return size.width; }
    CGFloat height() const { return size.height; }
    CGFloat maxX() const { return origin.x + size.width; }
    CGFloat maxY() const { return origin.y + size.height; }

    // Whether `inner` lies wholly inside this rectangle (edges included,
    // with a little slack for rounding).
    bool contains(const CGRect& inner) const {
        constexpr CGFloat e = 1e-9;
        return inner.x() >= x() - e && inner.y() >= y() - e && inner.maxX() <= maxX() + e && inner.maxY() <= maxY() + e;
    }
    bool operator==(const CGRect&) const = default;
};

}  // namespace UIKit
