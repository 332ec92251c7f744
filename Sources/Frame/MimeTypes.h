#pragma once
// The fixed table from file extension to MIME type used for container
// parameters.
#include <span>
#include <string>
#include <string_view>

namespace MimeTypes {
struct Entry {
    std::string_view extension;
    std::string_view mimeType;
};

// The MIME type of a lower-case extension (exact, case-sensitive lookup),
// or "unknown".
std::string mimeTypeForExtension(const std::string& lowerCaseExtension);
// How many extensions the table holds.
size_t extensionCount();
// The whole table, sorted by extension.
std::span<const Entry> entries();
}  // namespace MimeTypes
