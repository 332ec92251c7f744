#pragma once
// Stand-in of resource bundles: a bundle is a directory known by an
// identifier. Loading a plug-in bundle on the phone makes it findable by its
// identifier; here whoever plays the phone (the host program, a test)
// registers the directory.
#include <memory>
#include <optional>
#include <string>

namespace Foundation {

class NSBundle {
public:
    // The bundle registered under the identifier, or nullptr.
    static std::shared_ptr<NSBundle> bundleWithIdentifier(const std::string& identifier);
    // Makes `directory` the bundle with that identifier (replacing an earlier
    // registration); bundles already handed out keep their directory.
    static void registerBundle(const std::string& identifier, const std::string& directory);
    static void unregisterBundle(const std::string& identifier);

    NSBundle(std::string identifier, std::string directory)
        : identifier_(std::move(identifier)), path_(std::move(directory)) {}

    const std::string& bundleIdentifier() const { return identifier_; }
    const std::string& bundlePath() const { return path_; }
    // The path of the file "<name>.<type>" directly in the bundle's
    // directory, when it is a regular file. Names are plain file names: one
    // with a path separator or a "." or ".." name finds nothing.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

private:
    std::string identifier_;
    std::string path_;
};

}  // namespace Foundation
