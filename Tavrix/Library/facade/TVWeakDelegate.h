#pragma once
// A delegate held weakly: reads as empty once its object is gone.
#include <memory>

#include "Tavrix/Library/misc/TavrixDelegate.h"

class TVWeakDelegate {
public:
    static TVWeakDelegate initWithDelegate(const std::shared_ptr<TavrixDelegate>& object) {
        TVWeakDelegate wrapper;
        wrapper.delegate_ = object;
        return wrapper;
    }
    std::shared_ptr<TavrixDelegate> delegate() const { return delegate_.lock(); }
    // True when this wrapper was made for that very object (also once it is gone).
    bool holds(const std::shared_ptr<TavrixDelegate>& object) const {
        return !delegate_.owner_before(object) && !object.owner_before(delegate_);
    }

private:
    std::weak_ptr<TavrixDelegate> delegate_;
};
