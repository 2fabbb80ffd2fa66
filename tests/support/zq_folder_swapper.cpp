// A standard user's attack on paths that ZQ7 walks: keeps swapping two folders by name
// ("first" <-> "second", through "first.swap") with MoveFileExW, so that the system applies
// its sharing rules to each rename, until the stop file appears or the time is up. Writes
// the ready file once a whole swap and its way back are done, then its swap count at the
// end; leaves both folders where it found them. With a COUNTER (the name of a shared memory
// section its caller made) it counts there every swap as it is done, for the caller to wait
// on. zq_folder_swapper FIRST SECOND STOP READY SECONDS [COUNTER]
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Renames until it succeeds (a held folder refuses for a while) or the hard limit passes.
bool rename(const std::wstring& from, const std::wstring& to, ULONGLONG hardEnd) {
    while (!::MoveFileExW(from.c_str(), to.c_str(), 0)) {
        if (::GetTickCount64() > hardEnd) return false;
        ::Sleep(0);
    }
    return true;
}

void write_text(const std::wstring& path, const std::string& text) {
    const std::wstring part = path + L".part";
    HANDLE h = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
    ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6) return 1;
    const std::wstring first = argv[1], second = argv[2], stop = argv[3], ready = argv[4];
    const std::wstring parked = first + L".swap";
    const ULONGLONG end = ::GetTickCount64() + 1000ull * std::wcstoul(argv[5], nullptr, 10);
    // Whatever holds a folder now lets go within this: past it the swapper gives up.
    const ULONGLONG hardEnd = end + 60000;
    volatile LONG* live = nullptr;
    HANDLE section = argc > 6 ? ::OpenFileMappingW(FILE_MAP_WRITE, FALSE, argv[6]) : nullptr;
    if (section) live = static_cast<volatile LONG*>(::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    unsigned long swaps = 0;
    bool ok = true;
    const auto swap = [&] {
        ok = rename(first, parked, hardEnd) && rename(second, first, hardEnd) && rename(parked, second, hardEnd);
        if (ok) {
            ++swaps;
            if (live) ::InterlockedIncrement(live);
        }
        return ok;
    };
    while (ok && !exists(stop) && ::GetTickCount64() < end) {
        if (!swap()) break;
        if (swaps == 2) write_text(ready, "ready");
    }
    if (ok && swaps % 2 == 1) swap();
    write_text(ready, std::to_string(swaps));
    if (live) ::UnmapViewOfFile(const_cast<LONG*>(live));
    if (section) ::CloseHandle(section);
    return ok ? 0 : 2;
}
