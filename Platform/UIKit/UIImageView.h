#pragma once
// Stand-in of an image view: the image it shows and how it is scaled.
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum class UIViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class UIImageView : public UIView {
public:
    using UIView::UIView;
    std::string className() const override { return "UIImageView"; }

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    // The resource name of the image shown, when it was loaded by name
    // (UIImageNamed.h); none without an image.
    std::optional<std::string> imageName() const;

    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }

protected:
    std::string describeContent() const override;

private:
    std::shared_ptr<UIImage> image_;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
};

}  // namespace UIKit
