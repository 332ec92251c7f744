/*
 * Resolves a name and bundle to a shared image through one process-wide map, and answers the
 * reverse question by searching the same map for the image's pointer. One mutex guards the map but
 * is released while the file is read and decoded, so a slow load does not hold up lookups of other
 * images. Entries are not removed, so a cached image lives until the process ends.
 */
#include "Platform/UIKit/UIImageNamed.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace UIKit {

namespace {

struct Cache {
    std::mutex m;
    // Keyed by bundle directory and name; a missing image is not cached, so
    // a resource added later is found.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<UIImage>> images;
};

Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

}  // namespace

std::shared_ptr<UIImage> UIImageNamed(const std::string& name, const Foundation::NSBundle* bundle) {
    if (!bundle) return nullptr;
    const auto key = std::make_pair(bundle->bundlePath(), name);
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> g(c.m);
        auto it = c.images.find(key);
        if (it != c.images.end()) return it->second;
    }
    auto path = bundle->pathForResource(name, "png");
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = UIImage::imageWithData(bytes);
    if (!image) return nullptr;
    std::lock_guard<std::mutex> g(c.m);
    // If two threads load the same key at once, emplace keeps the first entry and both callers get
    // that object.
    return c.images.emplace(key, image).first->second;
}

std::optional<std::string> UIImageNameOf(const UIImage* image) {
    if (!image) return std::nullopt;
    Cache& c = cache();
    std::lock_guard<std::mutex> g(c.m);
    for (const auto& [key, cached] : c.images)
        if (cached.get() == image) return key.second;
    return std::nullopt;
}

}  // namespace UIKit
