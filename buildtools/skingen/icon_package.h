// The icon package as npm packs it: a gzipped tar with the SVG files below package/icons/
// and the package's description in package/package.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace skingen {

struct IconPackage {
    std::filesystem::path icons;  // folder of the extracted SVG files
    std::string version;
};

// Extracts package.json and the named icons (file names without ".svg") from the tarball
// into dest with the build machine's tar, and refuses a package whose description does not
// declare the MIT licence, whose text is what ships beside the skin.
std::optional<IconPackage> ExtractIconPackage(const std::filesystem::path& tarball,
                                              const std::vector<std::string>& icons,
                                              const std::filesystem::path& dest);

} // namespace skingen
