// Runs tar once through the shell, like the renderer; the generator runs on the build
// machine only.
#include "icon_package.h"

#include "svg_render.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace skingen {

std::optional<IconPackage> ExtractIconPackage(const fs::path& tarball, const std::vector<std::string>& icons,
                                              const fs::path& dest) {
    std::error_code ec;
    // Clears any earlier extraction so no stale icons survive; the error_code overload means a
    // missing dest is not an error, while create_directories still throws on failure.
    fs::remove_all(dest, ec);
    fs::create_directories(dest);
    std::string cmd = "tar -xzf " + ShellQuoted(tarball.string()) + " -C " + ShellQuoted(dest.string()) +
                      " package/package.json";
    // Only package.json and the named icons are extracted, each path shell-quoted, so an icon name
    // such as "arrow-left" becomes 'package/icons/arrow-left.svg' in the command.
    for (const std::string& icon : icons) cmd += " " + ShellQuoted("package/icons/" + icon + ".svg");
    // Any nonzero exit status of tar is treated as failure.
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "skingen: the icons could not be taken from %s\n", tarball.string().c_str());
        return std::nullopt;
    }
    std::ifstream f(dest / "package" / "package.json", std::ios::binary);
    const std::string json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::smatch version, licence;
    // Only the first match anywhere in the text counts, and the licence must be exactly "MIT", so
    // "MIT OR Apache-2.0" is refused.
    static const std::regex kVersion(R"re("version"\s*:\s*"([^"]+)")re"), kLicence(R"re("license"\s*:\s*"([^"]*)")re");
    if (!std::regex_search(json, version, kVersion) || !std::regex_search(json, licence, kLicence) ||
        licence[1] != "MIT") {
        std::fprintf(stderr, "skingen: the icon package does not declare the MIT licence\n");
        return std::nullopt;
    }
    return IconPackage{dest / "package" / "icons", version[1]};
}

} // namespace skingen
