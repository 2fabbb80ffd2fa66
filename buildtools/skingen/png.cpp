// PNG and BMP files for the skin generator. Deflate uses fixed Huffman codes with a hash
// chain match finder (the strip is 16384 pixels wide, so plain literals would make it
// several megabytes); inflate reads what the icon renderer writes.
#include "png.h"

#include <array>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace skingen {
namespace {

// Rounds to nearest, then clamps: 0.5 maps to 128 because lround(127.5) is 128, and values outside
// 0 to 1 stick at 0 or 255.
std::uint8_t Byte(double v) { return std::uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); }

// ---------------------------------------------------------------- deflate

class BitWriter {
public:
    // Holds completed bytes only; the partial byte waits in cur_ until Flush.
    std::vector<std::uint8_t> out;
    // Extra bits and header fields are packed from their least significant bit, as deflate
    // requires.
    void Bits(unsigned value, int count) {  // LSB first
        for (int i = 0; i < count; ++i) Put((value >> i) & 1);
    }
    // Huffman codes are packed starting from their most significant bit.
    void Code(unsigned code, int len) {  // Huffman codes MSB first
        for (int i = len - 1; i >= 0; --i) Put((code >> i) & 1);
    }
    // Pads the last byte with zero bits; it must be called after the end-of-block code, or the
    // trailing bits never reach out.
    void Flush() {
        if (n_) {
            out.push_back(cur_);
            cur_ = 0;
            n_ = 0;
        }
    }

private:
    void Put(unsigned bit) {
        cur_ |= std::uint8_t(bit << n_);
        if (++n_ == 8) Flush();
    }
    std::uint8_t cur_ = 0;
    int n_ = 0;
};

// Deflate's length and distance code tables: the smallest value of each code and its number of
// extra bits. Index 8, which is code 265, covers lengths 11 and 12 with one extra bit.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Literal(BitWriter& bw, unsigned v) {
    // Deflate's fixed Huffman code. Literal 'A' (65) becomes 0x71 in 8 bits, and the end code 256
    // becomes seven zero bits.
    if (v < 144) bw.Code(0x30 + v, 8);
    else if (v < 256) bw.Code(0x190 + (v - 144), 9);
    else if (v < 280) bw.Code(v - 256, 7);
    else bw.Code(0xC0 + (v - 280), 8);
}

void Match(BitWriter& bw, int length, int distance) {
    // Searches down for the largest base not above length. Length 20 gives index 12 (base 19),
    // symbol 269 and 2 extra bits holding 1; length 258 gives index 28 with no extra bits.
    int li = 28;
    while (kLengthBase[std::size_t(li)] > length) --li;
    Literal(bw, unsigned(257 + li));
    bw.Bits(unsigned(length - kLengthBase[std::size_t(li)]), kLengthExtra[std::size_t(li)]);
    int di = 29;
    while (kDistBase[std::size_t(di)] > distance) --di;
    // Fixed distance codes are 5 bits, written MSB first. Distance 6 gives index 4 (base 5) with 1
    // extra bit holding 1.
    bw.Code(unsigned(di), 5);
    bw.Bits(unsigned(distance - kDistBase[std::size_t(di)]), kDistExtra[std::size_t(di)]);
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    // 32768 is deflate's largest distance and 258 its longest match; kMaxChain caps how many
    // earlier positions are compared at each step.
    constexpr int kWindow = 32768, kHashBits = 15, kMaxChain = 48, kMaxLen = 258;
    // head holds the newest position for each hash, and prev links each position to the previous
    // one with the same hash; -1 ends a chain.
    std::vector<int> head(std::size_t(1) << kHashBits, -1), prev(data.size(), -1);
    auto hash = [&](std::size_t i) {
        // Hashes three bytes, so it needs i + 2 < size; insert and the match search both check
        // this first.
        return ((unsigned(data[i]) << 10) ^ (unsigned(data[i + 1]) << 5) ^ data[i + 2]) & ((1u << kHashBits) - 1);
    };
    auto insert = [&](std::size_t i) {
        if (i + 2 >= data.size()) return;
        unsigned h = hash(i);
        prev[i] = head[h];
        head[h] = int(i);
    };
    BitWriter bw;
    bw.Bits(1, 1);  // final block
    bw.Bits(1, 2);  // fixed Huffman codes
    std::size_t i = 0;
    while (i < data.size()) {
        int bestLen = 0, bestDist = 0;
        if (i + 2 < data.size()) {
            int cand = head[hash(i)];
            // Walks the chain from the nearest candidate, stopping beyond the window or after
            // kMaxChain steps. Only a strictly longer match replaces the best, so ties keep the
            // shorter distance.
            for (int chain = 0; cand >= 0 && chain < kMaxChain && int(i) - cand <= kWindow; ++chain, cand = prev[std::size_t(cand)]) {
                int len = 0;
                // A match may run past position i into itself, which deflate allows; because cand
                // < i, the compared bytes stay inside data.
                while (len < kMaxLen && i + std::size_t(len) < data.size() &&
                       data[std::size_t(cand) + std::size_t(len)] == data[i + std::size_t(len)])
                    ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = int(i) - cand;
                    if (len == kMaxLen) break;
                }
            }
        }
        // Deflate has no code for matches shorter than 3.
        if (bestLen >= 3) {
            Match(bw, bestLen, bestDist);
            // Every position inside the match is hashed, so later matches can refer into it.
            for (int k = 0; k < bestLen; ++k) insert(i + std::size_t(k));
            i += std::size_t(bestLen);
        } else {
            Literal(bw, data[i]);
            insert(i);
            ++i;
        }
    }
    // End-of-block symbol, then the padded last byte.
    Literal(bw, 256);
    bw.Flush();
    return bw.out;
}

// ---------------------------------------------------------------- inflate

class BitReader {
public:
    BitReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool Ok() const { return ok_; }
    // Reading past the end yields 0 and clears ok_; callers check Ok() after a symbol instead of
    // after every bit.
    unsigned Bit() {
        if (pos_ >= n_) {
            ok_ = false;
            return 0;
        }
        unsigned b = (p_[pos_] >> bit_) & 1;
        if (++bit_ == 8) {
            bit_ = 0;
            ++pos_;
        }
        return b;
    }
    unsigned Bits(int count) {
        unsigned v = 0;
        for (int k = 0; k < count; ++k) v |= Bit() << k;
        return v;
    }
    // A stored block's length fields start on a byte boundary.
    void AlignToByte() {
        if (bit_) {
            bit_ = 0;
            ++pos_;
        }
    }
    bool Bytes(std::vector<std::uint8_t>& out, std::size_t count) {
        if (pos_ + count > n_) return ok_ = false;
        out.insert(out.end(), p_ + pos_, p_ + pos_ + count);
        pos_ += count;
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_, pos_ = 0;
    int bit_ = 0;
    bool ok_ = true;
};

// Canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    // count[len] is the number of codes of each length; symbol lists the symbols sorted by length,
    // then by value, which is canonical order.
    std::array<int, 16> count{};
    std::vector<int> symbol;
};

Huffman BuildHuffman(const int* lengths, int n) {
    Huffman h;
    for (int s = 0; s < n; ++s) ++h.count[std::size_t(lengths[s])];
    // Length 0 marks an unused symbol, so it takes no code.
    h.count[0] = 0;
    std::array<int, 16> offs{};
    // offs[len] is the first slot for codes of that length. Lengths {2, 1, 3, 3} give offs 0, 1
    // and 2 for lengths 1 to 3, and symbol = {1, 0, 2, 3}.
    for (int len = 1; len < 15; ++len) offs[std::size_t(len + 1)] = offs[std::size_t(len)] + h.count[std::size_t(len)];
    h.symbol.assign(std::size_t(n), 0);
    for (int s = 0; s < n; ++s)
        if (lengths[s]) h.symbol[std::size_t(offs[std::size_t(lengths[s])]++)] = s;
    return h;
}

// Reads one bit at a time. first is the first code of the current length and index its first slot;
// a code below first + count belongs to this length. In the example above, bit 0 yields symbol 1.
// It returns -1 after 15 bits with no match.
int DecodeSymbol(BitReader& br, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= int(br.Bit());
        int count = h.count[std::size_t(len)];
        if (code - count < first) return h.symbol[std::size_t(index + code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

bool InflateBlock(BitReader& br, std::vector<std::uint8_t>& out, const Huffman& lit, const Huffman& dist) {
    for (;;) {
        int sym = DecodeSymbol(br, lit);
        if (sym < 0 || !br.Ok()) return false;
        if (sym < 256) {
            out.push_back(std::uint8_t(sym));
        } else if (sym == 256) {
            return true;
        } else {
            sym -= 257;
            // Symbols 286 and 287 have no length.
            if (sym >= 29) return false;
            int len = kLengthBase[std::size_t(sym)] + int(br.Bits(kLengthExtra[std::size_t(sym)]));
            int ds = DecodeSymbol(br, dist);
            if (ds < 0 || ds >= 30) return false;
            std::size_t d = std::size_t(kDistBase[std::size_t(ds)]) + br.Bits(kDistExtra[std::size_t(ds)]);
            // Distances beyond the output so far are rejected. Copying byte by byte makes
            // overlapping copies repeat, so d = 1 with len = 5 writes the last byte five times.
            if (d > out.size()) return false;
            for (int k = 0; k < len; ++k) out.push_back(out[out.size() - d]);
        }
    }
}

bool Inflate(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) {
    BitReader br(p, n);
    for (bool last = false; !last;) {
        last = br.Bit();
        unsigned type = br.Bits(2);
        if (type == 0) {
            br.AlignToByte();
            // NLEN must be the one's complement of LEN.
            unsigned len = br.Bits(16), nlen = br.Bits(16);
            if ((len ^ 0xFFFF) != nlen || !br.Bytes(out, len)) return false;
        } else if (type == 1) {
            std::array<int, 288> l{};
            // These code lengths reproduce the fixed code that Literal writes.
            for (int s = 0; s < 288; ++s) l[std::size_t(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            std::array<int, 30> d{};
            d.fill(5);
            if (!InflateBlock(br, out, BuildHuffman(l.data(), 288), BuildHuffman(d.data(), 30))) return false;
        } else if (type == 2) {
            // The counts of literal/length codes, distance codes and code-length codes, each
            // stored minus its minimum.
            int nlen = int(br.Bits(5)) + 257, ndist = int(br.Bits(5)) + 1, ncode = int(br.Bits(4)) + 4;
            // The order in which the code-length code lengths are stored.
            static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::array<int, 19> cl{};
            for (int k = 0; k < ncode; ++k) cl[std::size_t(kOrder[std::size_t(k)])] = int(br.Bits(3));
            Huffman clh = BuildHuffman(cl.data(), 19);
            std::vector<int> lengths;
            while (int(lengths.size()) < nlen + ndist) {
                int sym = DecodeSymbol(br, clh);
                if (sym < 0 || !br.Ok()) return false;
                if (sym < 16) {
                    lengths.push_back(sym);
                } else {
                    int repeat = 0, value = 0;
                    if (sym == 16) {
                        // Code 16 repeats the previous length, so it needs one.
                        if (lengths.empty()) return false;
                        value = lengths.back();
                        repeat = 3 + int(br.Bits(2));
                    } else if (sym == 17) {
                        repeat = 3 + int(br.Bits(3));
                    } else {
                        repeat = 11 + int(br.Bits(7));
                    }
                    // Repeats can overshoot nlen + ndist; the check below rejects that.
                    lengths.insert(lengths.end(), std::size_t(repeat), value);
                }
            }
            if (int(lengths.size()) != nlen + ndist) return false;
            if (!InflateBlock(br, out, BuildHuffman(lengths.data(), nlen), BuildHuffman(lengths.data() + nlen, ndist)))
                return false;
        } else {
            return false;
        }
        // A read past the end anywhere in the block fails the whole stream.
        if (!br.Ok()) return false;
    }
    return true;
}

// ---------------------------------------------------------------- chunks

std::uint32_t Crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    // The standard CRC-32 table used by PNG, built once on the first call.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t k = 0; k < 256; ++k) {
            std::uint32_t c = k;
            for (int j = 0; j < 8; ++j) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[k] = c;
        }
        return t;
    }();
    // Callers must invert the result, as Chunk does.
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 255] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}

std::uint32_t ReadBe32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The length counts only the body, while the CRC covers the type and the body.
void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    Be32(png, std::uint32_t(body.size()));
    std::vector<std::uint8_t> tb(type, type + 4);
    tb.insert(tb.end(), body.begin(), body.end());
    png.insert(png.end(), tb.begin(), tb.end());
    Be32(png, Crc(tb.data(), tb.size()) ^ 0xFFFFFFFFu);
}

void Le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 0; s < 32; s += 8) v.push_back(std::uint8_t(x >> s));
}
void Le16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}

int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Picks the neighbour closest to a + b - c, preferring a, then b, on ties.
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

} // namespace

// Returns false if the file cannot be opened or written.
bool WriteBinaryFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

bool SavePng(const Image& img, const fs::path& p) {
    std::vector<std::uint8_t> raw;
    // Each row takes one filter byte plus 4 bytes per pixel.
    raw.reserve(std::size_t(img.W()) * img.H() * 4 + img.H());
    for (int y = 0; y < img.H(); ++y) {
        // Sub filter: each byte is stored minus the byte 4 earlier in the row, so runs of equal
        // pixels become zeros that deflate compresses well.
        raw.push_back(1);  // Sub filter
        std::array<std::uint8_t, 4> prev{0, 0, 0, 0};
        for (int x = 0; x < img.W(); ++x) {
            const Rgba& c = img.At(x, y);
            std::array<std::uint8_t, 4> cur{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
            // Fully transparent pixels are written as all zero, so their hidden colour does not
            // break up those runs.
            if (cur[3] == 0) cur = {0, 0, 0, 0};
            // Subtraction wraps modulo 256, and the decoder adds back with the same wrap.
            for (std::size_t k = 0; k < 4; ++k) raw.push_back(std::uint8_t(cur[k] - prev[k]));
            prev = cur;
        }
    }
    // The zlib header comes first; deflate data follows it.
    std::vector<std::uint8_t> z{0x78, 0x01};
    auto def = Deflate(raw);
    z.insert(z.end(), def.begin(), def.end());
    // Adler-32 of the uncompressed bytes, appended big-endian after the deflate data as zlib
    // requires.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    Be32(ihdr, std::uint32_t(img.W()));
    Be32(ihdr, std::uint32_t(img.H()));
    // Bit depth 8 and colour type 6 (RGBA), followed by default compression, default filtering and
    // no interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return WriteBinaryFile(p, png);
}

bool SaveBmp(const Image& img, const fs::path& p) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, padded to 16.
    int stride = (img.W() * 3 + 3) & ~3;
    std::vector<std::uint8_t> v{'B', 'M'};
    Le32(v, std::uint32_t(54 + stride * img.H()));
    Le32(v, 0);
    Le32(v, 54);
    Le32(v, 40);
    Le32(v, std::uint32_t(img.W()));
    // A positive height means rows are stored bottom-up, hence the loop below from the last row.
    Le32(v, std::uint32_t(img.H()));
    Le16(v, 1);
    Le16(v, 24);
    Le32(v, 0);
    Le32(v, std::uint32_t(stride * img.H()));
    // Horizontal and vertical resolution, in pixels per metre.
    Le32(v, 2835);
    Le32(v, 2835);
    Le32(v, 0);
    Le32(v, 0);
    for (int y = img.H() - 1; y >= 0; --y) {
        int n = 0;
        for (int x = 0; x < img.W(); ++x) {
            const Rgba& c = img.At(x, y);
            // Multiplying by alpha composes onto black; BMP stores blue, green, red.
            v.push_back(Byte(c.b * c.a));
            v.push_back(Byte(c.g * c.a));
            v.push_back(Byte(c.r * c.a));
            n += 3;
        }
        for (; n < stride; ++n) v.push_back(0);
    }
    return WriteBinaryFile(p, v);
}

std::optional<Image> LoadPng(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return std::nullopt;
    std::uint32_t w = 0, h = 0;
    int channels = 0;
    std::vector<std::uint8_t> z;
    // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, which is 12 + len
    // bytes in total.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t len = ReadBe32(&file[at]);
        if (at + 12 + len > file.size()) return std::nullopt;
        const std::uint8_t* type = &file[at + 4];
        const std::uint8_t* body = &file[at + 8];
        if (std::equal(type, type + 4, "IHDR")) {
            if (len < 13) return std::nullopt;
            w = ReadBe32(body);
            h = ReadBe32(body + 4);
            // Only bit depth 8, no interlace, and colour type 6 (RGBA) or 2 (RGB) are accepted.
            if (body[8] != 8 || body[12] != 0 || (body[9] != 6 && body[9] != 2)) return std::nullopt;
            channels = body[9] == 6 ? 4 : 3;
        } else if (std::equal(type, type + 4, "IDAT")) {
            // The zlib stream may be split over several IDAT chunks, so their bodies are joined in
            // order.
            z.insert(z.end(), body, body + len);
        } else if (std::equal(type, type + 4, "IEND")) {
            break;
        }
        at += 12 + len;
    }
    if (!channels || w == 0 || h == 0 || w > 65536 || h > 65536 || z.size() < 2) return std::nullopt;
    std::vector<std::uint8_t> raw;
    // Skips the 2-byte zlib header; the trailing Adler-32 stays unread because Inflate stops after
    // the final block.
    if (!Inflate(z.data() + 2, z.size() - 2, raw)) return std::nullopt;
    const std::size_t stride = std::size_t(w) * std::size_t(channels);
    // Each row is one filter byte plus stride bytes.
    if (raw.size() < (stride + 1) * h) return std::nullopt;
    std::vector<std::uint8_t> prior(stride, 0), cur(stride);
    Image img(static_cast<int>(w), static_cast<int>(h));
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* line = &raw[y * (stride + 1)];
        int filter = line[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // a is the same byte of the pixel to the left, b the byte above and c the byte
            // above-left; they are zero outside the image, and prior starts zeroed for the first
            // row.
            int a = i >= std::size_t(channels) ? cur[i - std::size_t(channels)] : 0;
            int b = prior[i];
            int c = i >= std::size_t(channels) ? prior[i - std::size_t(channels)] : 0;
            int x = line[1 + i];
            switch (filter) {
            case 0: break;
            case 1: x += a; break;
            case 2: x += b; break;
            // The average rounds down, as PNG defines it.
            case 3: x += (a + b) / 2; break;
            case 4: x += Paeth(a, b, c); break;
            default: return std::nullopt;
            }
            // The sum is stored modulo 256.
            cur[i] = std::uint8_t(x);
        }
        for (std::uint32_t xx = 0; xx < w; ++xx) {
            const std::uint8_t* px = &cur[std::size_t(xx) * std::size_t(channels)];
            // RGB files get alpha 1.
            img.At(int(xx), int(y)) = {px[0] / 255.0, px[1] / 255.0, px[2] / 255.0, channels == 4 ? px[3] / 255.0 : 1.0};
        }
        // The decoded row becomes prior for the next row.
        std::swap(prior, cur);
    }
    return img;
}

} // namespace skingen
