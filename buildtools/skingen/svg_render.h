// Vector pictures for the skin generator: icons of the icon theme and our own SVG text,
// rendered by the build machine's rsvg-convert and read back as images.
#pragma once

#include "image.h"

#include <filesystem>
#include <optional>
#include <string>

namespace skingen {

class SvgRenderer {
public:
    // rsvg: the rsvg-convert program; theme: the icon theme's folder; work: a scratch
    // folder for the files handed to the renderer.
    SvgRenderer(std::filesystem::path rsvg, std::filesystem::path theme, std::filesystem::path work);

    // SVG text at width x height pixels.
    std::optional<Image> Render(const std::string& svg, int width, int height, const std::string& name) const;
    // An icon of the theme (path below its folder) at size x size pixels. When recolour is
    // set, every occurrence of the colour from (a "#rrggbb" text) becomes recolour first: the
    // theme draws its single-colour glyphs in one grey.
    std::optional<Image> RenderIcon(const std::string& icon, int size, const char* recolour,
                                    const char* from = "#444444") const;
    // The icon's SVG text after recolouring, as it is rendered (empty when it cannot be read).
    std::string IconSource(const std::string& icon, const char* recolour, const char* from = "#444444") const;

    const std::filesystem::path& Theme() const { return theme_; }

private:
    std::filesystem::path rsvg_, theme_, work_;
};

} // namespace skingen
