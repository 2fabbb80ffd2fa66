// A stand-in for a program's own uninstaller that tests start. Its arguments are steps,
// done in order: "delfile PATH", "deldir PATH" (an empty folder), "delkey HKCU-PATH",
// "delvalue HKCU-PATH NAME", "sleep MS", "hang" (never ends), "elevation PATH" (writes
// "full", "limited" or "default", the elevation type of its own token, to the file) and
// "exit N" (ends with that code; 0 after the last step). Without steps it ends with 0 and
// has removed nothing.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const wchar_t* step = argv[i];
        const bool hasArg = i + 1 < argc;
        if (std::wcscmp(step, L"delfile") == 0 && hasArg) {
            ::DeleteFileW(argv[++i]);
        } else if (std::wcscmp(step, L"deldir") == 0 && hasArg) {
            ::RemoveDirectoryW(argv[++i]);
        } else if (std::wcscmp(step, L"delkey") == 0 && hasArg) {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, argv[++i]);
            ::RegDeleteKeyW(HKEY_CURRENT_USER, argv[i]);
        } else if (std::wcscmp(step, L"delvalue") == 0 && i + 2 < argc) {
            HKEY key;
            if (::RegOpenKeyExW(HKEY_CURRENT_USER, argv[i + 1], 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                ::RegDeleteValueW(key, argv[i + 2]);
                ::RegCloseKey(key);
            }
            i += 2;
        } else if (std::wcscmp(step, L"elevation") == 0 && hasArg) {
            HANDLE token = nullptr;
            TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
            DWORD size = 0;
            if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
                ::GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size);
                ::CloseHandle(token);
            }
            const char* text = type == TokenElevationTypeFull ? "full" : type == TokenElevationTypeLimited ? "limited" : "default";
            HANDLE file = ::CreateFileW(argv[++i], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                ::WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
                ::CloseHandle(file);
            }
        } else if (std::wcscmp(step, L"sleep") == 0 && hasArg) {
            ::Sleep(static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10)));
        } else if (std::wcscmp(step, L"hang") == 0) {
            for (;;) ::Sleep(1000);
        } else if (std::wcscmp(step, L"exit") == 0 && hasArg) {
            return static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
        }
    }
    return 0;
}
