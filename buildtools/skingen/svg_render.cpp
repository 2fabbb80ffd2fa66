// Runs rsvg-convert once per picture through the shell; the generator runs on the build
// machine only, where the setup script has installed it.
#include "svg_render.h"

#include "png.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace skingen {
namespace {

// Single quotes for /bin/sh: nothing inside them is special except the quote itself.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

SvgRenderer::SvgRenderer(fs::path rsvg, fs::path theme, fs::path work)
    : rsvg_(std::move(rsvg)), theme_(std::move(theme)), work_(std::move(work)) {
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

std::string SvgRenderer::IconSource(const std::string& icon, const char* recolour, const char* from) const {
    std::ifstream f(theme_ / icon, std::ios::binary);
    std::string svg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (svg.empty() || !recolour) return svg;
    const std::string needle = Lower(from), lowered = Lower(svg);
    std::string result;
    std::size_t at = 0;
    for (std::size_t hit; (hit = lowered.find(needle, at)) != std::string::npos; at = hit + needle.size())
        result += svg.substr(at, hit - at) + recolour;
    return result + svg.substr(at);
}

std::optional<Image> SvgRenderer::RenderIcon(const std::string& icon, int size, const char* recolour,
                                             const char* from) const {
    std::string svg = IconSource(icon, recolour, from);
    if (svg.empty()) {
        std::fprintf(stderr, "skingen: icon missing from the theme: %s\n", (theme_ / icon).string().c_str());
        return std::nullopt;
    }
    std::string name = icon;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return Render(svg, size, size, name + "_" + std::to_string(size) + (recolour ? std::string("_") + (recolour + 1) : ""));
}

} // namespace skingen
