/*
 * Keeps a mutex-guarded map from identifier to shared bundle and resolves resource names to files.
 * Registering puts a new object in the map instead of changing the old one, so a path lookup reads
 * only its own bundle's fields and takes no lock.
 */
#include "Platform/Foundation/NSBundle.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace Foundation {

namespace {
struct Registry {
    std::mutex m;
    std::map<std::string, std::shared_ptr<NSBundle>> bundles;
};
// Allocated once and not deleted, so calls made during static destruction still find a live map
// and mutex.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
}  // namespace

std::shared_ptr<NSBundle> NSBundle::bundleWithIdentifier(const std::string& identifier) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.m);
    auto it = r.bundles.find(identifier);
    return it == r.bundles.end() ? nullptr : it->second;
}

void NSBundle::registerBundle(const std::string& identifier, const std::string& directory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.m);
    r.bundles[identifier] = std::make_shared<NSBundle>(identifier, directory);
}

void NSBundle::unregisterBundle(const std::string& identifier) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.m);
    r.bundles.erase(identifier);
}

std::optional<std::string> NSBundle::pathForResource(const std::string& name, const std::string& type) const {
    const std::string file = type.empty() ? name : name + "." + type;
    // Both checks count: an empty name with type "png" would join to the acceptable ".png", while
    // a type of "a/b" shows its slash only in the joined name.
    if (!plainName(name) || !plainName(file)) return std::nullopt;
    std::filesystem::path path = std::filesystem::path(path_) / file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path.string();
}

}  // namespace Foundation
