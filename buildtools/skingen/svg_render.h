// Vector pictures for the skin generator: icons of the icon package and our own SVG text,
// rendered by the build machine's rsvg-convert and read back as images.
#pragma once

#include "image.h"

#include <filesystem>
#include <optional>
#include <string>

namespace skingen {

// s in single quotes for /bin/sh, which takes everything inside them literally.
std::string ShellQuoted(const std::string& s);

class SvgRenderer {
public:
    // rsvg: the rsvg-convert program; icons: the folder of the package's SVG files; work: a
    // scratch folder for the files handed to the renderer.
    SvgRenderer(std::filesystem::path rsvg, std::filesystem::path icons, std::filesystem::path work);

    // SVG text at width x height pixels.
    std::optional<Image> Render(const std::string& svg, int width, int height, const std::string& name) const;
    // An icon of the package (its file name without ".svg") at size x size pixels, filled
    // with colour (a "#rrggbb" text): the package's shapes carry no colour of their own.
    std::optional<Image> RenderIcon(const std::string& icon, int size, const char* colour) const;
    // The icon's SVG text with its colour, as it is rendered (empty when it cannot be read).
    std::string IconSource(const std::string& icon, const char* colour) const;

private:
    std::filesystem::path rsvg_, icons_, work_;
};

} // namespace skingen
