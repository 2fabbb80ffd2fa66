// Runs rsvg-convert once per picture through the shell; the generator runs on the build
// machine only, where the setup script has installed it.
#include "svg_render.h"

#include "png.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace skingen {

// Nothing inside single quotes is special except the quote itself.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

SvgRenderer::SvgRenderer(fs::path rsvg, fs::path icons, fs::path work)
    : rsvg_(std::move(rsvg)), icons_(std::move(icons)), work_(std::move(work)) {
    fs::create_directories(work_);
}

std::optional<Image> SvgRenderer::Render(const std::string& svg, int width, int height, const std::string& name) const {
    const fs::path in = work_ / (name + ".svg"), out = work_ / (name + ".png");
    {
        std::ofstream f(in, std::ios::binary);
        f << svg;
        if (!f) return std::nullopt;
    }
    std::error_code ec;
    fs::remove(out, ec);
    const std::string cmd = ShellQuoted(rsvg_.string()) + " -w " + std::to_string(width) + " -h " +
                            std::to_string(height) + " -f png -o " + ShellQuoted(out.string()) + " " +
                            ShellQuoted(in.string());
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "skingen: rsvg-convert failed on %s\n", in.string().c_str());
        return std::nullopt;
    }
    auto img = LoadPng(out);
    if (!img || img->W() != width || img->H() != height) {
        std::fprintf(stderr, "skingen: unexpected picture from rsvg-convert: %s\n", out.string().c_str());
        return std::nullopt;
    }
    return img;
}

std::string SvgRenderer::IconSource(const std::string& icon, const char* colour) const {
    std::ifstream f(icons_ / (icon + ".svg"), std::ios::binary);
    std::string svg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The fill of the outermost element is inherited by every shape that sets none.
    const std::size_t root = svg.find("<svg");
    if (root == std::string::npos) return {};
    return svg.insert(root + 4, std::string(" fill=\"") + colour + "\"");
}

std::optional<Image> SvgRenderer::RenderIcon(const std::string& icon, int size, const char* colour) const {
    const std::string svg = IconSource(icon, colour);
    if (svg.empty()) {
        std::fprintf(stderr, "skingen: icon missing from the package: %s\n", (icons_ / icon).string().c_str());
        return std::nullopt;
    }
    return Render(svg, size, size, icon + "_" + std::to_string(size) + "_" + (colour + 1));
}

} // namespace skingen
