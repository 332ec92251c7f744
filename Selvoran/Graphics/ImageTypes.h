#pragma once
// Image placement values passed to the printer objects' image calls.
namespace UIKit {
class UIImage;
}

// 0 none, 1 scale to fit the page, 2 scale to a given width; 3 and up are refused.
using ImageScale = int;
inline constexpr ImageScale IMAGE_SCALE_NONE = 0;
inline constexpr ImageScale IMAGE_SCALE_TO_FIT = 1;
inline constexpr ImageScale IMAGE_SCALE_TO_WIDTH = 2;

// -2 right, -1 centre, 0 left; any other value is a left margin in dots.
using ImageJustification = int;
inline constexpr ImageJustification IMAGE_ALIGN_TO_RIGHT = -2;
inline constexpr ImageJustification IMAGE_ALIGN_TO_CENTER = -1;
inline constexpr ImageJustification IMAGE_ALIGN_TO_LEFT = 0;
