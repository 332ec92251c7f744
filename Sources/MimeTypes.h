#pragma once
// The fixed table from file extension to MIME type used for container
// parameters.
#include <string>

namespace MimeTypes {
// The MIME type of a lower-case extension (exact, case-sensitive lookup),
// or "unknown".
std::string mimeTypeForExtension(const std::string& lowerCaseExtension);
// How many extensions the table holds.
size_t extensionCount();
}  // namespace MimeTypes
