// The autostart ratings and the page's list rules (see the header).
#include "nogui_AutostartRatings.h"

#include "nogui_RatingLists.h"
#include "text_helpers.h"
#include "vurn_Utils.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

// ---------------------------------------------------------------- MD5 (RFC 1321)

class Md5 {
public:
    // Bytes collect in buffer_ until it holds 64; each full buffer is hashed at once and refilled
    // from index 0. length_ counts every byte passed in, including the padding that HexDigest
    // feeds through here.
    void Update(const unsigned char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            buffer_[fill_++] = data[i];
            if (fill_ == 64) {
                Block(buffer_.data());
                fill_ = 0;
            }
        }
        length_ += size;
    }
    // Finishes the hash by padding through Update, so it is called once per object after the last
    // data. The bit count is taken before the padding bytes raise length_.
    std::string HexDigest() {
        const uint64_t bits = length_ * 8;
        const unsigned char pad = 0x80;
        Update(&pad, 1);
        const unsigned char zero = 0;
        while (fill_ != 56) Update(&zero, 1);
        unsigned char tail[8];
        // The bit length goes in low byte first; these 8 bytes bring fill_ to 64, so the last
        // block is hashed inside Update.
        for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (8 * i));
        Update(tail, 8);
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        // Each state word is written low byte first, two lower-case hex digits per byte, giving 32
        // characters.
        for (uint32_t word : state_)
            for (int i = 0; i < 4; ++i) {
                const unsigned byte = (word >> (8 * i)) & 0xff;
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
        return hex;
    }

private:
    // Shift counts come only from shifts[], which lie between 4 and 23, so neither shift reaches
    // 32.
    static uint32_t Rotate(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
    // Hashes one 64-byte block into state_. The sines table is built once on first use and shared
    // by all objects.
    void Block(const unsigned char* p) {
        static constexpr int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        static const std::array<uint32_t, 64> sines = [] {
            std::array<uint32_t, 64> k{};
            for (int i = 0; i < 64; ++i)
                k[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
            return k;
        }();
        uint32_t m[16];
        // The block is read as sixteen little-endian 32-bit words.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
                   uint32_t(p[i * 4 + 3]) << 24;
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        // The four groups of 16 steps differ in their mixing function and in the order, g, in
        // which they pick the block's words.
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The four registers rotate one place per step, and only b takes the new mixed value.
            const uint32_t next = d;
            d = c;
            c = b;
            b = b + Rotate(a + f + sines[i] + m[g], shifts[i]);
            a = next;
        }
        // The block's result is added to the running state; unsigned wrap-around is intended here.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    std::array<uint32_t, 4> state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<unsigned char, 64> buffer_{};
    size_t fill_ = 0;
    uint64_t length_ = 0;
};

bool SameText(const std::wstring& a, const std::wstring& b) { return Text_CompareOrdinalNoCase(a, b) == 0; }

// A short (8.3) path spelled out; the text itself when it names nothing.
std::wstring LongPathOf(const std::wstring& path) {
    // Only a text containing "~1" is treated as a short path; any other text is returned
    // unchanged.
    if (path.find(L"~1") == std::wstring::npos) return path;
    const DWORD size = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring out(size, L'\0');
    const DWORD written = ::GetLongPathNameW(path.c_str(), out.data(), size);
    // A first call that reports a size includes the terminator, so a successful second call writes
    // fewer characters than size. Anything else keeps the text as given.
    if (written == 0 || written >= size) return path;
    out.resize(written);
    return Text_Upper(out);
}

} // namespace

std::string Md5_Hex(const void* data, size_t size) {
    Md5 md5;
    md5.Update(static_cast<const unsigned char*>(data), size);
    return md5.HexDigest();
}

std::string AutoStart_FileMD5(const std::wstring& path) {
    // The 32-bit build must hash the file the entry names, not its WOW64 stand-in.
    ScopedFsRedirectionOff redirection;
    // Only reads are shared, so a file another program holds open for writing is not opened and
    // gets no hash.
    zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    Md5 md5;
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;) {
        DWORD read = 0;
        // A read error drops the whole hash rather than returning the hash of a partial file.
        if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) return {};
        if (read == 0) break;
        md5.Update(chunk.data(), read);
    }
    return md5.HexDigest();
}

// The first pass resets each entry that is not the product's own and prepares its keys: ExeName,
// the text after the last backslash, and a hash only when no company is known. The second pass
// compares every database line with every entry.
int AutoStart_JoinRatings(TAutoStartManager& st, const std::wstring& databaseFile, WorkContext& work) {
    for (const auto& node : st.Nodes) {
        TTreeData_AutoStart& d = node->Data;
        if (d.isOwnEntry) continue;
        work.Step();
        d.FileMD5.clear();
        d.ExeName.clear();
        d.Community_Votes = 0;
        d.Community_Rating = 0;
        const bool fileThere = !d.FullPath.empty() && d.FileExists;
        if (fileThere && d.FullPath.find(L'\\') != std::wstring::npos) d.ExeName = Text_AfterLastChar(d.FullPath, L'\\');
        // A file that cannot be read has no hash: then only company and name can match it.
        if (d.FileCompany.empty() && fileThere) d.FileMD5 = AutoStart_FileMD5(d.FullPath);
    }

    int matches = 0;
    for (const TStartupRatingLine& line : Rating_ReadStartupList(databaseFile)) {
        for (const auto& node : st.Nodes) {
            TTreeData_AutoStart& d = node->Data;
            if (d.isOwnEntry) continue;
            // The hex digits are ASCII, so widening each byte gives the same text for the
            // comparison.
            const std::wstring md5(d.FileMD5.begin(), d.FileMD5.end());
            // A hashed entry matches only by hash plus file name, and an unhashed one only by
            // company plus file name, so the two ways never both apply.
            const bool byHash = !md5.empty() && SameText(md5, line.Md5) && SameText(d.ExeName, line.ExeName);
            const bool byCompany = md5.empty() && !d.FileCompany.empty() && !line.Company.empty() &&
                                   SameText(d.FileCompany, line.Company) && SameText(d.ExeName, line.ExeName);
            if (!byHash && !byCompany) continue;
            // When several lines match one entry, the last line's rating remains, and each
            // matching pair adds one to the count.
            d.Community_Votes = line.Votes;
            d.Community_Rating = line.Rating;
            ++matches;
        }
    }
    return matches;
}

bool AutoStart_PassesFilter(const AutoStartNode& node, int filterIndex) {
    const int32_t type = node.Data.SourceType;
    switch (filterIndex) {
    case 0: return true;
    case 1: return type == AUTOSTART_MACHINE || type == AUTOSTART_USER;
    case 2: return type == AUTOSTART_COMMON_STARTUP || type == AUTOSTART_USER_STARTUP;
    case 3: return type == AUTOSTART_MACHINE || type == AUTOSTART_COMMON_STARTUP;
    case 4: return type == AUTOSTART_USER || type == AUTOSTART_USER_STARTUP;
    case 5: return type == 16;
    case 6: return TAutoStartManager::is_Unneeded(node);
    default: return false;
    }
}

bool AutoStart_MatchesSearch(const TTreeData_AutoStart& data, const std::wstring& search) {
    if (search.empty()) return true;
    const std::wstring wanted = Text_Upper(search);
    return Text_Upper(data.DisplayName).find(wanted) != std::wstring::npos ||
           Text_Upper(data.FileDesc).find(wanted) != std::wstring::npos;
}

std::wstring AutoStart_PropertiesTarget(const std::wstring& commandLine, const std::wstring& windowsFolder,
                                        const std::wstring& systemFolder) {
    // Quotes are removed and variables are expanded before the search, so "%SYSTEMROOT%\A.EXE" is
    // found as a path.
    std::wstring text = Text_Upper(Text_Trim(commandLine));
    std::erase(text, L'"');
    Env_ExpandInPlace(text);
    text = Text_Trim(text);
    // A bare file name is looked for where Windows keeps its own programs.
    const auto prefer = [&](const std::wstring& name, bool withDll) {
        // A candidate is used only when both folders are known and the file exists there.
        // Otherwise the name comes back as it was given.
        std::vector<std::wstring> candidates{windowsFolder + L"\\" + name, systemFolder + L"\\" + name};
        if (withDll) {
            candidates.push_back(windowsFolder + L"\\" + name + L".DLL");
            candidates.push_back(systemFolder + L"\\" + name + L".DLL");
        }
        for (const std::wstring& candidate : candidates)
            if (!windowsFolder.empty() && !systemFolder.empty() && File_Exists(candidate)) return candidate;
        return name;
    };
    if (!Text_StartsWith(text, L"RUNDLL")) {
        // The extensions are tried in this order, so ".EXE" wins even when a ".DLL" stands earlier
        // in the command.
        for (const wchar_t* extension : {L".EXE", L".DLL", L".OCX"}) {
            const size_t at = text.find(extension);
            if (at == std::wstring::npos) continue;
            // The cut keeps the four-character extension: in "C:\P\A.EXE /S", ".EXE" starts at 6,
            // and the first 10 characters give "C:\P\A.EXE".
            const std::wstring file = LongPathOf(Text_Trim(text.substr(0, at + 4)));
            return file.empty() ? std::wstring() : prefer(file, false);
        }
        return {};
    }
    const size_t exe = text.find(L".EXE");
    if (exe == std::wstring::npos) return {};
    // Past "RUNDLL32.EXE" and the blank or comma after it: the library and its entry point.
    std::wstring library = exe + 5 <= text.size() ? text.substr(exe + 5) : std::wstring();
    library = Text_Trim(library);
    if (const size_t comma = library.find(L','); comma != std::wstring::npos) library.resize(comma);
    library = LongPathOf(Text_Trim(library));
    return library.empty() ? std::wstring() : prefer(library, true);
}
