// ARGB pictures: clipping copies, compositing, Lanczos-3 scaling and PNG via WIC.
#include "ui_bitmap32.h"

#include "vurn_disk.h"

#include "ui_com.h"
#include "ui_gdi.h"
#include "win_handles.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq::ui {

Bitmap32::Bitmap32(int width, int height, Argb fill) { SetSize(width, height, fill); }

// Negative sizes become 0. If either side is 0, both are, so an empty bitmap is always 0×0. Every
// pixel gets fill.
void Bitmap32::SetSize(int width, int height, Argb fill) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (width_ == 0 || height_ == 0) width_ = height_ = 0;
    px_.assign(std::size_t(width_) * height_, fill);
}

void Bitmap32::Fill(Argb c) { std::fill(px_.begin(), px_.end(), c); }

// Right and bottom are exclusive, and the rectangle is clipped to the bitmap. When right is not
// past left, max(left, right) makes each row's range empty.
void Bitmap32::FillRect(int left, int top, int right, int bottom, Argb c) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    for (int y = top; y < bottom; ++y)
        std::fill(Row(y) + left, Row(y) + std::max(left, right), c);
}

// The new w×h bitmap is filled by the constructor's default. Source pixels are copied in with a
// negated offset, so areas outside the source keep that fill.
Bitmap32 Bitmap32::Crop(int x, int y, int w, int h) const {
    Bitmap32 out(w, h);
    out.CopyFrom(*this, -x, -y);
    return out;
}

// Puts src's top-left corner at (x, y) and clips to both bitmaps. For example, src 64 wide at x =
// -64 gives x0 = 0 and x1 = 0, so nothing is copied.
void Bitmap32::CopyFrom(const Bitmap32& src, int x, int y) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width_, x + src.width_), y1 = std::min(height_, y + src.height_);
    if (x0 >= x1) return;
    for (int ty = y0; ty < y1; ++ty)
        std::copy_n(src.Row(ty - y) + (x0 - x), x1 - x0, Row(ty) + x0);
}

// Source-over blending on straight (non-premultiplied) alpha, with the source alpha scaled by
// masterAlpha. An opaque source at master 128 over an opaque pixel gives sa ≈ 0.502 and oa = 1, so
// each channel is about half source and half destination.
void Bitmap32::BlendFrom(const Bitmap32& src, int x, int y, unsigned masterAlpha) {
    masterAlpha = std::min(masterAlpha, 255u);
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width_, x + src.width_), y1 = std::min(height_, y + src.height_);
    for (int ty = y0; ty < y1; ++ty) {
        const Argb* s = src.Row(ty - y);
        Argb* d = Row(ty);
        for (int tx = x0; tx < x1; ++tx) {
            Argb sp = s[tx - x], dp = d[tx];
            double sa = ArgbA(sp) * masterAlpha / (255.0 * 255.0);
            // A fully transparent source pixel leaves the destination alone. Any sa > 0 also makes
            // oa > 0 for the division in mix.
            if (sa <= 0) continue;
            double da = ArgbA(dp) / 255.0;
            double oa = sa + da * (1 - sa);
            auto mix = [&](unsigned sc, unsigned dc) {
                return static_cast<unsigned>(std::lround((sc * sa + dc * da * (1 - sa)) / oa));
            };
            d[tx] = MakeArgb(static_cast<unsigned>(std::lround(oa * 255)), mix(ArgbR(sp), ArgbR(dp)),
                             mix(ArgbG(sp), ArgbG(dp)), mix(ArgbB(sp), ArgbB(dp)));
        }
    }
}

namespace {

// The Lanczos window: sinc(x)·sinc(x/3), written as 3·sin(πx)·sin(πx/3)/(πx)². It is 1 at 0 and 0
// from |x| = 3 onward.
double Lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

struct Contribution {
    int first = 0;
    std::vector<double> weights;
};

// Filter taps of each target column (or row): the kernel is widened by the reduction
// factor when shrinking, so every source pixel counts.
std::vector<Contribution> Contributions(int src, int dst) {
    std::vector<Contribution> out(static_cast<std::size_t>(dst));
    // Shrinking 64 to 16 gives scale 0.25, stretch 4 and a support of 12 source pixels on each
    // side.
    double scale = double(dst) / src;
    double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    double support = 3.0 * stretch;
    for (int i = 0; i < dst; ++i) {
        // Source position of target pixel i's centre: for 64→16, i=0 gives 0.5/0.25 = 2.0.
        double center = (i + 0.5) / scale;
        int lo = static_cast<int>(std::floor(center - support));
        int hi = static_cast<int>(std::ceil(center + support));
        Contribution& c = out[std::size_t(i)];
        std::vector<double> w;
        double sum = 0;
        int first = -1;
        for (int j = lo; j <= hi; ++j) {
            // Taps outside the source are dropped. The later division restores a weight sum of 1,
            // so edge pixels are not darkened.
            if (j < 0 || j >= src) continue;
            double v = Lanczos3((j + 0.5 - center) / stretch);
            if (first < 0) first = j;
            w.push_back(v);
            sum += v;
        }
        // If no tap fell inside the source, the nearest source pixel is taken with weight 1.
        if (first < 0) { first = std::clamp(static_cast<int>(center), 0, src - 1); w = {1.0}; sum = 1.0; }
        if (std::fabs(sum) > 1e-12) for (double& v : w) v /= sum;
        c.first = first;
        c.weights = std::move(w);
    }
    return out;
}

struct Premul { double a, r, g, b; };

std::uint8_t ClampByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

// A non-positive target gives an empty bitmap, and an empty source gives a target of the default
// fill. An equal size returns a copy. Otherwise the image is scaled in two separable passes.
Bitmap32 Bitmap32::Resampled(int width, int height) const {
    if (width <= 0 || height <= 0) return {};
    Bitmap32 out(width, height);
    if (Empty()) return out;
    if (width == width_ && height == height_) return *this;
    auto cx = Contributions(width_, width);
    auto cy = Contributions(height_, height);
    // Horizontal pass into premultiplied doubles, then vertical pass.
    std::vector<Premul> mid(std::size_t(width) * height_);
    for (int y = 0; y < height_; ++y) {
        const Argb* row = Row(y);
        for (int x = 0; x < width; ++x) {
            const Contribution& c = cx[std::size_t(x)];
            Premul acc{0, 0, 0, 0};
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                Argb p = row[c.first + int(k)];
                // Colours are weighted by their alpha before filtering, so transparent pixels'
                // colours do not bleed into visible edges.
                double w = c.weights[k], a = ArgbA(p) / 255.0;
                acc.a += w * ArgbA(p);
                acc.r += w * ArgbR(p) * a;
                acc.g += w * ArgbG(p) * a;
                acc.b += w * ArgbB(p) * a;
            }
            mid[std::size_t(y) * width + x] = acc;
        }
    }
    for (int y = 0; y < height; ++y) {
        const Contribution& c = cy[std::size_t(y)];
        Argb* row = out.Row(y);
        for (int x = 0; x < width; ++x) {
            Premul acc{0, 0, 0, 0};
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const Premul& p = mid[std::size_t(c.first + int(k)) * width + x];
                double w = c.weights[k];
                acc.a += w * p.a; acc.r += w * p.r; acc.g += w * p.g; acc.b += w * p.b;
            }
            // Negative kernel lobes can push values out of range, so they are clamped. Zero alpha
            // gives a fully zero pixel; otherwise the colours are divided back by the alpha.
            std::uint8_t a = ClampByte(acc.a);
            if (a == 0) { row[x] = 0; continue; }
            double f = 255.0 / std::clamp(acc.a, 1e-9, 255.0);
            row[x] = MakeArgb(a, ClampByte(acc.r * f), ClampByte(acc.g * f), ClampByte(acc.b * f));
        }
    }
    return out;
}

namespace {

// Returns an empty pointer when creation fails; every caller checks it and holds a ComScope around
// the call.
com_ptr<IWICImagingFactory> WicFactory() {
    com_ptr<IWICImagingFactory> f;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                       f.put_void());
    return f;
}

// Decodes the first frame only and converts it to 32-bit BGRA with straight alpha. The row stride
// is w·4 bytes.
bool ReadFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, int& w, int& h, std::vector<Argb>& px) {
    com_ptr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put()))) return false;
    com_ptr<IWICFormatConverter> conv;
    if (FAILED(factory->CreateFormatConverter(conv.put()))) return false;
    if (FAILED(conv->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom)))
        return false;
    UINT uw = 0, uh = 0;
    // A zero size, or a side over 65536, counts as unreadable.
    if (FAILED(conv->GetSize(&uw, &uh)) || uw == 0 || uh == 0 || uw > 65536 || uh > 65536) return false;
    std::vector<Argb> buf(std::size_t(uw) * uh);
    if (FAILED(conv->CopyPixels(nullptr, uw * 4, static_cast<UINT>(buf.size() * 4),
                                reinterpret_cast<BYTE*>(buf.data()))))
        return false;
    w = static_cast<int>(uw);
    h = static_cast<int>(uh);
    px = std::move(buf);
    return true;
}

} // namespace

// Clears first, so every failure leaves an empty bitmap. A file failure also writes a debugger
// line with the path.
bool Bitmap32::LoadFromFile(const std::wstring& path) {
    Clear();
    ComScope com;
    auto factory = WicFactory();
    com_ptr<IWICBitmapDecoder> decoder;
    int w = 0, h = 0;
    std::vector<Argb> px;
    if (!factory || FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                              WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        !ReadFrame(factory.get(), decoder.get(), w, h, px)) {
        DebugLine(L"*** picture missing or unreadable: " + path);
        return false;
    }
    width_ = w;
    height_ = h;
    px_ = std::move(px);
    return true;
}

// Decodes bytes in memory. Null or empty data returns false with an empty bitmap and no debugger
// line.
bool Bitmap32::DecodeImage(const std::uint8_t* data, std::size_t size) {
    Clear();
    ComScope com;
    auto factory = WicFactory();
    if (!factory || !data || size == 0) return false;
    com_ptr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))))
        return false;
    com_ptr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())))
        return false;
    int w = 0, h = 0;
    std::vector<Argb> px;
    if (!ReadFrame(factory.get(), decoder.get(), w, h, px)) return false;
    width_ = w;
    height_ = h;
    px_ = std::move(px);
    return true;
}

namespace {

// Writes one PNG frame. If the encoder will not take 32-bit BGRA as is, it fails rather than write
// pixels in another layout.
bool EncodeTo(IWICImagingFactory* factory, IStream* stream, int w, int h, const std::vector<Argb>& px) {
    com_ptr<IWICBitmapEncoder> enc;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, enc.put()))) return false;
    if (FAILED(enc->Initialize(stream, WICBitmapEncoderNoCache))) return false;
    com_ptr<IWICBitmapFrameEncode> frame;
    if (FAILED(enc->CreateNewFrame(frame.put(), nullptr)) || FAILED(frame->Initialize(nullptr))) return false;
    if (FAILED(frame->SetSize(static_cast<UINT>(w), static_cast<UINT>(h)))) return false;
    WICPixelFormatGUID fmt = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(frame->SetPixelFormat(&fmt)) || fmt != GUID_WICPixelFormat32bppBGRA) return false;
    if (FAILED(frame->WritePixels(static_cast<UINT>(h), static_cast<UINT>(w) * 4,
                                  static_cast<UINT>(px.size() * 4),
                                  reinterpret_cast<BYTE*>(const_cast<Argb*>(px.data())))))
        return false;
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(enc->Commit());
}

} // namespace

std::vector<std::uint8_t> Bitmap32::EncodePng() const {
    if (Empty()) return {};
    ComScope com;
    auto factory = WicFactory();
    com_ptr<IStream> stream;
    if (!factory || FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return {};
    if (!EncodeTo(factory.get(), stream.get(), width_, height_, px_)) return {};
    HGLOBAL mem = nullptr;
    if (FAILED(::GetHGlobalFromStream(stream.get(), &mem))) return {};
    STATSTG st{};
    // The data size comes from Stat and not from the memory block, whose allocation may be larger
    // than what was written.
    if (FAILED(stream->Stat(&st, STATFLAG_NONAME))) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.cbSize.QuadPart));
    if (void* p = ::GlobalLock(mem)) {
        std::copy_n(static_cast<const std::uint8_t*>(p), out.size(), out.data());
        ::GlobalUnlock(mem);
    }
    // Any failure before this returns an empty vector.
    return out;
}

bool Bitmap32::SaveToPng(const std::wstring& path) const {
    auto bytes = EncodePng();
    if (bytes.empty()) return false;
    // Written beside the target and moved over it, so a failed write leaves the old file.
    return File_WriteReplacing(path, bytes.data(), bytes.size());
}

namespace {
// Header of a 32-bit top-down DIB of the given size.
BITMAPINFO TopDown32(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 in memory is the top row, as in px_.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}
} // namespace

HBITMAP Bitmap32::CreateDibSection() const {
    if (Empty()) return nullptr;
    BITMAPINFO bi = TopDown32(width_, height_);
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Without a pixel pointer the handle is returned unfilled.
    if (!bmp || !bits) return bmp;
    auto* d = static_cast<Argb*>(bits);
    for (std::size_t i = 0; i < px_.size(); ++i) {
        Argb p = px_[i];
        unsigned a = ArgbA(p);
        // AlphaBlend with AC_SRC_ALPHA expects premultiplied colours: red 200 at alpha 128 becomes
        // 200·128/255 = 100.
        d[i] = MakeArgb(a, ArgbR(p) * a / 255, ArgbG(p) * a / 255, ArgbB(p) * a / 255);
    }
    return bmp;
}

void Bitmap32::Draw(HDC dc, int x, int y, int w, int h) const {
    if (Empty() || w <= 0 || h <= 0) return;
    // A fresh DIB per call, stretched from the full bitmap to w×h.
    unique_hgdiobj bmp(CreateDibSection());
    unique_hdc mem(::CreateCompatibleDC(dc));
    if (!bmp || !mem) return;
    SelectedObject selected(mem.get(), bmp.get());
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc, x, y, w, h, mem.get(), 0, 0, width_, height_, bf);
}

Bitmap32 Bitmap32::FromDC(HDC dc, int x, int y, int w, int h) {
    Bitmap32 out(w, h);
    if (out.Empty()) return out;
    BITMAPINFO bi = TopDown32(w, h);
    void* bits = nullptr;
    unique_hgdiobj bmp(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    unique_hdc mem(::CreateCompatibleDC(dc));
    if (!bmp || !mem || !bits) return out;
    SelectedObject selected(mem.get(), bmp.get());
    ::BitBlt(mem.get(), 0, 0, w, h, dc, x, y, SRCCOPY);
    ::GdiFlush();
    const auto* s = static_cast<const Argb*>(bits);
    // Alpha is forced to 255, so the captured area is fully opaque.
    for (std::size_t i = 0; i < out.px_.size(); ++i) out.px_[i] = s[i] | 0xFF000000u;
    return out;
}

int TPngImageList::Add(const Bitmap32& picture) {
    // Pictures of another size are resampled to the list's Width×Height. The new index is
    // returned.
    if (picture.Width() == Width && picture.Height() == Height)
        items_.push_back(picture);
    else
        items_.push_back(picture.Resampled(Width, Height));
    return Count() - 1;
}

void TPngImageList::Draw(HDC dc, int x, int y, int index) const {
    // Draws only when Item returns a picture for the index.
    if (const Bitmap32* b = Item(index)) b->Draw(dc, x, y);
}

} // namespace zq::ui
