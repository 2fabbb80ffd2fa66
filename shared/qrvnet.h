// The maker's internet library "qrv_inet2.dll": its exported functions (standard calling
// convention, undecorated names, zero-terminated UTF-16 texts), the binding that loads it
// from the program folder, and the main program's fixed start-up and shut-down calls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win_handles.h"

extern "C" {
int WINAPI qrvnet_Init(int mode);
int WINAPI qrvnet_SetBaseFolder(const wchar_t* folder);
int WINAPI qrvnet_SetProductID(const wchar_t* productId);
int WINAPI qrvnet_SetProductVersion(const wchar_t* version);
int WINAPI qrvnet_SetProductName(const wchar_t* name);
int WINAPI qrvnet_SetProductLang(const wchar_t* culture);
int WINAPI qrvnet_SetRegistryKey(HKEY root, const wchar_t* key);
int WINAPI qrvnet_SetUserRegistryKey(HKEY root, const wchar_t* key);
int WINAPI qrvnet_SetSystemRegistryKey(HKEY root, const wchar_t* key);
int WINAPI qrvnet_InitAnalyticsManager();
int WINAPI qrvnet_GetMenuItemsCount(int menu);
int WINAPI qrvnet_GetMenuItemsID(int menu, int index);
// The text stays owned by the library; empty for a separator.
const wchar_t* WINAPI qrvnet_GetMenuItemsText(int menu, int index);
// Owned by the library; may be null.
HICON WINAPI qrvnet_GetMenuItemsImage(int menu, int index);
// 1 or 7: the caller closes its main window; anything else: it rebuilds the menu.
int WINAPI qrvnet_ProcessMenuItem(HWND mainWindow, int itemId);
int WINAPI qrvnet_OpenLinkTargetInBrowser(const wchar_t* target, const wchar_t* productId, const wchar_t* version,
                                          int flags, const wchar_t* culture, const wchar_t* extra);
int WINAPI qrvnet_ProblemReportSend(HWND mainWindow);
int WINAPI qrvnet_StartInfoChannelsConfig(HWND owner);
int WINAPI qrvnet_Shutdown(HWND desktop);
int WINAPI qrvnet_Destroy();
}

inline constexpr wchar_t QRVNET_DLL_NAME[] = L"qrv_inet2.dll";
// Our product's number with the library.
inline constexpr wchar_t QRVNET_PRODUCT_ID[] = L"7010";
inline constexpr int QRVNET_INIT_MODE = 3;
inline constexpr int QRVNET_INFO_MENU = 1;
// Below the product key; the library keeps its data there.
inline constexpr wchar_t QRVNET_REGISTRY_SUBKEY[] = L"qrv_inet";
// Answers of qrvnet_ProcessMenuItem that ask the caller to close its main window.
inline constexpr int QRVNET_CLOSE_MAINWINDOW_1 = 1;
inline constexpr int QRVNET_CLOSE_MAINWINDOW_7 = 7;

struct QrvNetMenuItem {
    int id = 0;
    std::wstring text; // empty: separator
    HICON icon = nullptr; // owned by the library; copy it to keep it
};

// The loaded library with every function looked up.
class QrvNetLibrary {
public:
    // Loads the library from the folder (the program folder when empty); false when the
    // file or any of its functions is missing.
    bool Load(const std::wstring& folder = {});
    bool Loaded() const { return module_.get() != nullptr; }
    void Unload();

    // Start-up calls of a normal run, in their fixed order.
    void StartUp(const std::wstring& programFolder, const std::wstring& version, const std::wstring& title,
                 const std::wstring& culture);
    // The entries of a menu of the library.
    std::vector<QrvNetMenuItem> MenuItems(int menu = QRVNET_INFO_MENU) const;
    // qrvnet_Shutdown with the desktop window, then qrvnet_Destroy; only the first call acts.
    void ShutDownOnce();

    decltype(&qrvnet_Init) Init = nullptr;
    decltype(&qrvnet_SetBaseFolder) SetBaseFolder = nullptr;
    decltype(&qrvnet_SetProductID) SetProductID = nullptr;
    decltype(&qrvnet_SetProductVersion) SetProductVersion = nullptr;
    decltype(&qrvnet_SetProductName) SetProductName = nullptr;
    decltype(&qrvnet_SetProductLang) SetProductLang = nullptr;
    decltype(&qrvnet_SetRegistryKey) SetRegistryKey = nullptr;
    decltype(&qrvnet_SetUserRegistryKey) SetUserRegistryKey = nullptr;
    decltype(&qrvnet_SetSystemRegistryKey) SetSystemRegistryKey = nullptr;
    decltype(&qrvnet_InitAnalyticsManager) InitAnalyticsManager = nullptr;
    decltype(&qrvnet_GetMenuItemsCount) GetMenuItemsCount = nullptr;
    decltype(&qrvnet_GetMenuItemsID) GetMenuItemsID = nullptr;
    decltype(&qrvnet_GetMenuItemsText) GetMenuItemsText = nullptr;
    decltype(&qrvnet_GetMenuItemsImage) GetMenuItemsImage = nullptr;
    decltype(&qrvnet_ProcessMenuItem) ProcessMenuItem = nullptr;
    decltype(&qrvnet_OpenLinkTargetInBrowser) OpenLinkTargetInBrowser = nullptr;
    decltype(&qrvnet_ProblemReportSend) ProblemReportSend = nullptr;
    decltype(&qrvnet_StartInfoChannelsConfig) StartInfoChannelsConfig = nullptr;
    decltype(&qrvnet_Shutdown) Shutdown = nullptr;
    decltype(&qrvnet_Destroy) Destroy = nullptr;

private:
    zq::unique_hmodule module_;
    bool shutDown_ = false;
};
