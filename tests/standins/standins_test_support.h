// Where the stand-in libraries of both builds lie, and the export names of a DLL file
// read from its PE headers (so that the 32-bit file can be checked without loading it).
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace zqtest {

// Builds a Windows path from an environment variable: each byte is widened on its own, so only
// ASCII text comes through unchanged, and every '/' becomes '\'. A leading backslash gets "Z:" put
// in front, so "/src/zq" becomes "Z:\src\zq". An unset or empty variable gives an empty string.
inline std::wstring windows_path_of_env(const char* variable) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return {};
    std::wstring w;
    for (const char* p = v; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w;
}

// The program folder of the running build.
inline std::wstring out_dir() { return windows_path_of_env("ZQ_OUT_DIR"); }
// The program folder of the i686 build (empty when the source folder is unknown).
inline std::wstring out_dir_i686() {
    // With ZQ_SOURCE_DIR set to "/src/zq", this gives "Z:\src\zq\build\i686\out".
    const std::wstring src = windows_path_of_env("ZQ_SOURCE_DIR");
    return src.empty() ? src : src + L"\\build\\i686\\out";
}

// Returns an empty vector when the file cannot be opened, is 64 MiB or larger, or is read only in
// part, so callers cannot tell a failure from an empty file.
inline std::vector<BYTE> read_whole_file(const std::wstring& path) {
    std::vector<BYTE> data;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return data;
    LARGE_INTEGER size{};
    // 64 << 20 is 67108864 bytes. The limit also keeps the DWORD cast below from cutting the size.
    if (::GetFileSizeEx(h, &size) && size.QuadPart < (64 << 20)) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!::ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) || got != data.size())
            data.clear();
    }
    ::CloseHandle(h);
    return data;
}

// machine is filled in as soon as the file header is read, so it can be set while ok stays false.
// names is a set, so duplicate export names collapse into one.
struct PeExports {
    bool ok = false;
    WORD machine = 0;
    std::set<std::string> names;
};

// Export names of a PE file of either bitness.
inline PeExports read_pe_exports(const std::wstring& path) {
    PeExports r;
    const std::vector<BYTE> f = read_whole_file(path);
    // Every read from the file goes through this bounds check first.
    auto at = [&](size_t off, size_t len) { return off + len <= f.size(); };
    if (!at(0, sizeof(IMAGE_DOS_HEADER))) return r;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, f.data(), sizeof(dos));
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    // 24 is the 4-byte signature at e_lfanew plus the 20-byte IMAGE_FILE_HEADER. The signature
    // itself is not checked.
    if (!at(nt, 24)) return r;
    IMAGE_FILE_HEADER fh;
    std::memcpy(&fh, f.data() + nt + 4, sizeof(fh));
    r.machine = fh.Machine;
    const size_t opt = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    if (!at(opt, 2)) return r;
    WORD magic = 0;
    std::memcpy(&magic, f.data() + opt, 2);
    // Data directories begin 112 bytes into a PE32+ optional header and 96 bytes into a PE32 one.
    // The export directory is entry 0, so it sits right at that point.
    const size_t dirs = opt + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? 112 : 96);
    if (!at(dirs, sizeof(IMAGE_DATA_DIRECTORY))) return r;
    IMAGE_DATA_DIRECTORY exportDir;
    std::memcpy(&exportDir, f.data() + dirs, sizeof(exportDir));
    const size_t sections = opt + fh.SizeOfOptionalHeader;
    // Finds the section whose extent covers the RVA and turns the RVA into a file offset. The
    // extent is the larger of VirtualSize and SizeOfRawData. For example, a section at RVA 0x1000
    // with raw data at 0x400 maps RVA 0x1234 to offset 0x634. SIZE_MAX means no section matched or
    // the section table runs past the file.
    auto file_offset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < fh.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER s;
            if (!at(sections + i * sizeof(s), sizeof(s))) return SIZE_MAX;
            std::memcpy(&s, f.data() + sections + i * sizeof(s), sizeof(s));
            const DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return SIZE_MAX;
    };
    // This is set before the export lookup, so a file with no export directory counts as read,
    // with no names.
    r.ok = true;
    if (!exportDir.VirtualAddress) return r;
    const size_t ed = file_offset(exportDir.VirtualAddress);
    if (ed == SIZE_MAX || !at(ed, sizeof(IMAGE_EXPORT_DIRECTORY))) return r.ok = false, r;
    IMAGE_EXPORT_DIRECTORY e;
    std::memcpy(&e, f.data() + ed, sizeof(e));
    const size_t namesAt = file_offset(e.AddressOfNames);
    for (DWORD i = 0; i < e.NumberOfNames; ++i) {
        DWORD rva = 0;
        if (namesAt == SIZE_MAX || !at(namesAt + i * 4, 4)) return r.ok = false, r;
        std::memcpy(&rva, f.data() + namesAt + i * 4, 4);
        const size_t n = file_offset(rva);
        if (n == SIZE_MAX) return r.ok = false, r;
        std::string name;
        // A name is read up to its NUL byte or the end of the file, whichever comes first.
        for (size_t k = n; k < f.size() && f[k]; ++k) name.push_back(static_cast<char>(f[k]));
        r.names.insert(name);
    }
    return r;
}

} // namespace zqtest
