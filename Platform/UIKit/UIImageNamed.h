#pragma once
// Images loaded by name from a bundle: "<name>.png" in the bundle's
// directory, decoded once and cached, as the phone caches named images.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIImage.h"

namespace UIKit {

// The image of that name in the bundle, or nullptr when the bundle is none,
// has no such image or the file is not an image.
std::shared_ptr<UIImage> UIImageNamed(const std::string& name, const Foundation::NSBundle* bundle);
// The name an image was loaded by, or none for an image not loaded by name.
std::optional<std::string> UIImageNameOf(const UIImage* image);

}  // namespace UIKit
