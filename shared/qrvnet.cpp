// Binding of the internet library: every function is looked up at load, so that a
// library without one of them counts as missing.
#include "qrvnet.h"

#include "global.h"
#include "vurn_apptools2.h"

namespace {

// Looks the export up by name and stores it in the given member; false when the library lacks it.
template <typename Fn>
bool bind(HMODULE module, const char* name, Fn& fn) {
    // GetProcAddress returns a generic FARPROC, so the pointer passes through void* into the
    // member's own declared type.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return fn != nullptr;
}

} // namespace

bool QrvNetLibrary::Load(const std::wstring& folder) {
    // Clears any earlier library first, so a failed load leaves no old pointers behind.
    Unload();
    // An empty folder means the program folder; "D:\Tools" gives "D:\Tools\qrv_inet2.dll".
    const std::wstring path = (folder.empty() ? App_System().ProgramFolder : folder) + L"\\" + QRVNET_DLL_NAME;
    // With this flag, the library's own dependencies are searched in its folder first.
    zq::unique_hmodule module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) return false;
    const HMODULE m = module.get();
    // The && chain stops at the first missing export, and the later members stay null.
    const bool all = bind(m, "qrvnet_Init", Init) && bind(m, "qrvnet_SetBaseFolder", SetBaseFolder) &&
                     bind(m, "qrvnet_SetProductID", SetProductID) &&
                     bind(m, "qrvnet_SetProductVersion", SetProductVersion) &&
                     bind(m, "qrvnet_SetProductName", SetProductName) &&
                     bind(m, "qrvnet_SetProductLang", SetProductLang) &&
                     bind(m, "qrvnet_SetRegistryKey", SetRegistryKey) &&
                     bind(m, "qrvnet_SetUserRegistryKey", SetUserRegistryKey) &&
                     bind(m, "qrvnet_SetSystemRegistryKey", SetSystemRegistryKey) &&
                     bind(m, "qrvnet_InitAnalyticsManager", InitAnalyticsManager) &&
                     bind(m, "qrvnet_GetMenuItemsCount", GetMenuItemsCount) &&
                     bind(m, "qrvnet_GetMenuItemsID", GetMenuItemsID) &&
                     bind(m, "qrvnet_GetMenuItemsText", GetMenuItemsText) &&
                     bind(m, "qrvnet_GetMenuItemsImage", GetMenuItemsImage) &&
                     bind(m, "qrvnet_ProcessMenuItem", ProcessMenuItem) &&
                     bind(m, "qrvnet_OpenLinkTargetInBrowser", OpenLinkTargetInBrowser) &&
                     bind(m, "qrvnet_ProblemReportSend", ProblemReportSend) &&
                     bind(m, "qrvnet_StartInfoChannelsConfig", StartInfoChannelsConfig) &&
                     bind(m, "qrvnet_Shutdown", Shutdown) && bind(m, "qrvnet_Destroy", Destroy);
    if (!all) {
        // Nulls the pointers bound before the failure; the local handle still owns the module and
        // is closed when it goes out of scope.
        Unload();
        return false;
    }
    // The handle reaches the member only when every export was bound, so Loaded() true means all
    // pointers are set.
    module_ = std::move(module);
    // A fresh library gets its own single shut-down.
    shutDown_ = false;
    return true;
}

void QrvNetLibrary::Unload() {
    *this = QrvNetLibrary{};
}

void QrvNetLibrary::StartUp(const std::wstring& programFolder, const std::wstring& version, const std::wstring& title,
                            const std::wstring& culture) {
    // Without a library this does nothing, so callers need not check first.
    if (!Loaded()) return;
    const std::wstring key = std::wstring(PRODUCT_KEY) + L"\\" + QRVNET_REGISTRY_SUBKEY;
    Init(QRVNET_INIT_MODE);
    SetBaseFolder((programFolder + L"\\").c_str());
    SetProductID(QRVNET_PRODUCT_ID);
    SetProductVersion(version.c_str());
    // Given twice, as the literal title and as the program-wide title variable.
    SetProductName(title.c_str());
    // When the program-wide title is empty, the given title is passed a second time.
    SetProductName(g_ApplicationTitle.empty() ? title.c_str() : g_ApplicationTitle.c_str());
    SetProductLang(culture.c_str());
    SetRegistryKey(HKEY_LOCAL_MACHINE, key.c_str());
    SetUserRegistryKey(HKEY_LOCAL_MACHINE, key.c_str());
    SetSystemRegistryKey(HKEY_LOCAL_MACHINE, key.c_str());
    InitAnalyticsManager();
}

std::vector<QrvNetMenuItem> QrvNetLibrary::MenuItems(int menu) const {
    std::vector<QrvNetMenuItem> items;
    if (!Loaded()) return items;
    const int count = GetMenuItemsCount(menu);
    for (int i = 0; i < count; ++i) {
        QrvNetMenuItem item;
        item.id = GetMenuItemsID(menu, i);
        // A null text leaves the text empty, which marks a separator.
        if (const wchar_t* text = GetMenuItemsText(menu, i)) item.text = text;
        item.icon = GetMenuItemsImage(menu, i);
        items.push_back(std::move(item));
    }
    return items;
}

void QrvNetLibrary::ShutDownOnce() {
    // The flag is set before the calls, so any later call returns at once.
    if (!Loaded() || shutDown_) return;
    shutDown_ = true;
    Shutdown(::GetDesktopWindow());
    Destroy();
}
