// Our internet library. It keeps the product data it is given under its registry key,
// builds its menus and link targets from that key and opens their targets with the
// shell; it collects nothing and sends nothing anywhere.
//
// Data below the key:
//   values "BaseFolder", "ProductID", "ProductVersion", "ProductName", "ProductLang"
//   "InfoMenu\<entry>" (entries in name order): "Text" (empty: separator), "Target",
//       "Parameters", "Icon" ("file,index"), "ID" (DWORD, default 1000 + position),
//       "Result" (DWORD answer of the menu call, default 0)
//   "Links\<target name>": "Target", "Parameters"
// In targets and parameters "%PRODUCTID%", "%VERSION%", "%LANG%" and "%BASEFOLDER%"
// stand for the product data.
#include "qrvnet.h"

#include "vurn_REG.h"
#include "win_handles.h"

#include <shellapi.h>

#include <algorithm>
#include <mutex>

namespace {

// One InfoMenu entry. The icon is held by its handle wrapper, so an entry can only be moved, not
// copied, into the menu vector.
struct MenuEntry {
    int id = 0;
    std::wstring text;
    std::wstring target;
    std::wstring parameters;
    int result = 0;
    zq::unique_hicon icon;
};

// All library state. Only qrvnet_Init sets initialised, and root stays null until the first
// registry key is given.
struct Library {
    bool initialised = false;
    int mode = 0;
    HKEY root = nullptr;
    std::wstring key;
    std::wstring baseFolder, productId, version, name, lang;
    std::vector<MenuEntry> menu;
};

// Guards g_lib. Every exported function takes it before touching the state.
std::mutex g_lock;
Library g_lib;

// Turns a null pointer from a caller into an empty string.
std::wstring text_of(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

void replace_all(std::wstring& s, const std::wstring& what, const std::wstring& with) {
    // Searching resumes after the inserted text, so a replacement that contains the placeholder is
    // not expanded again.
    for (size_t at = s.find(what); at != std::wstring::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// The product ID, version and language come from the arguments, while the base folder always comes
// from the stored data.
std::wstring expand(std::wstring s, const std::wstring& productId, const std::wstring& version,
                    const std::wstring& lang) {
    replace_all(s, L"%PRODUCTID%", productId);
    replace_all(s, L"%VERSION%", version);
    replace_all(s, L"%LANG%", lang);
    replace_all(s, L"%BASEFOLDER%", g_lib.baseFolder);
    return s;
}

bool data_key_known() { return g_lib.initialised && g_lib.root && !g_lib.key.empty(); }

// Silently skipped until a key is known. set_key then writes the values held in memory.
void store(const wchar_t* name, const std::wstring& value) {
    if (data_key_known()) Reg_WriteString(g_lib.root, g_lib.key, name, value);
}

// Splits at the last comma, so "C:\x.dll,3" gives file "C:\x.dll" and index 3. With no comma,
// index 0 is used. Only one small icon is requested, and a failed extraction gives null.
HICON load_icon(const std::wstring& location) {
    if (location.empty()) return nullptr;
    std::wstring file = location;
    int index = 0;
    const size_t comma = location.rfind(L',');
    if (comma != std::wstring::npos) {
        file = location.substr(0, comma);
        index = _wtoi(location.c_str() + comma + 1);
    }
    HICON small = nullptr;
    if (::ExtractIconExW(file.c_str(), index, nullptr, &small, 1) == 0) return nullptr;
    return small;
}

// Rebuilt from the registry on each call, which invalidates text pointers and icons handed out
// earlier. Subkey names are sorted with plain wide-character order, and a missing ID defaults to
// 1000 plus the sorted position, so the third entry gets 1002.
void reload_menu() {
    g_lib.menu.clear();
    if (!data_key_known()) return;
    const std::wstring menuKey = g_lib.key + L"\\InfoMenu";
    std::vector<std::wstring> names;
    Reg_GetKeyNames(g_lib.root, menuKey, names);
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring k = menuKey + L"\\" + names[i];
        MenuEntry e;
        e.id = Reg_ValueExists(g_lib.root, k, L"ID") ? Reg_ReadInteger(g_lib.root, k, L"ID")
                                                     : 1000 + static_cast<int>(i);
        e.text = Reg_ReadString(g_lib.root, k, L"Text");
        e.target = Reg_ReadString(g_lib.root, k, L"Target");
        e.parameters = Reg_ReadString(g_lib.root, k, L"Parameters");
        e.result = Reg_ReadInteger(g_lib.root, k, L"Result");
        e.icon.reset(load_icon(Reg_ReadString(g_lib.root, k, L"Icon")));
        g_lib.menu.push_back(std::move(e));
    }
}

// Only the info menu exists. Any other menu number or an out-of-range index gives null.
const MenuEntry* entry_at(int menu, int index) {
    if (menu != QRVNET_INFO_MENU || index < 0 || index >= static_cast<int>(g_lib.menu.size())) return nullptr;
    return &g_lib.menu[static_cast<size_t>(index)];
}

bool shell_open(HWND owner, const std::wstring& target, const std::wstring& parameters) {
    if (target.empty()) return false;
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof(sei);
    // NOASYNC makes the call finish the launch before returning, and FLAG_NO_UI suppresses error
    // dialogs. The result only says whether the launch started.
    sei.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = owner;
    sei.lpVerb = L"open";
    sei.lpFile = target.c_str();
    sei.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    sei.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&sei) != FALSE;
}

// Opens the link target of that name from the registry; false when none is set.
bool open_link(HWND owner, const std::wstring& name, const std::wstring& productId, const std::wstring& version,
               const std::wstring& lang) {
    // Refusing backslashes keeps the name from reaching a key outside Links.
    if (!data_key_known() || name.empty() || name.find(L'\\') != std::wstring::npos) return false;
    const std::wstring k = g_lib.key + L"\\Links\\" + name;
    const std::wstring target = expand(Reg_ReadString(g_lib.root, k, L"Target"), productId, version, lang);
    const std::wstring parameters = expand(Reg_ReadString(g_lib.root, k, L"Parameters"), productId, version, lang);
    return shell_open(owner, target, parameters);
}

// Shared by the five text setters through a member pointer. Before Init it returns 0 and stores
// nothing. After Init the value is always kept in memory, and written to the registry only once a
// key is known.
int set_text(std::wstring Library::*field, const wchar_t* value, const wchar_t* valueName) {
    std::lock_guard guard(g_lock);
    if (!g_lib.initialised) return 0;
    g_lib.*field = text_of(value);
    store(valueName, g_lib.*field);
    return 1;
}

// Only the first call sets the key, and it writes all five values held so far. Later calls still
// return 1 but change nothing.
int set_key(HKEY root, const wchar_t* key) {
    std::lock_guard guard(g_lock);
    if (!g_lib.initialised || !root || !key || !*key) return 0;
    // The first key given is where the data lives; the others name the same place here.
    if (!g_lib.root) {
        g_lib.root = root;
        g_lib.key = key;
        store(L"BaseFolder", g_lib.baseFolder);
        store(L"ProductID", g_lib.productId);
        store(L"ProductVersion", g_lib.version);
        store(L"ProductName", g_lib.name);
        store(L"ProductLang", g_lib.lang);
    }
    return 1;
}

} // namespace

extern "C" {

int WINAPI qrvnet_Init(int mode) {
    std::lock_guard guard(g_lock);
    // Resets everything, including the key and the menu, so a second Init forgets an earlier key.
    g_lib = Library{};
    g_lib.initialised = true;
    g_lib.mode = mode;
    return 1;
}

int WINAPI qrvnet_SetBaseFolder(const wchar_t* folder) {
    return set_text(&Library::baseFolder, folder, L"BaseFolder");
}
int WINAPI qrvnet_SetProductID(const wchar_t* productId) {
    return set_text(&Library::productId, productId, L"ProductID");
}
int WINAPI qrvnet_SetProductVersion(const wchar_t* version) {
    return set_text(&Library::version, version, L"ProductVersion");
}
int WINAPI qrvnet_SetProductName(const wchar_t* name) { return set_text(&Library::name, name, L"ProductName"); }
int WINAPI qrvnet_SetProductLang(const wchar_t* culture) {
    return set_text(&Library::lang, culture, L"ProductLang");
}
// The three key setters behave alike: whichever is called first decides where the data lives.
int WINAPI qrvnet_SetRegistryKey(HKEY root, const wchar_t* key) { return set_key(root, key); }
int WINAPI qrvnet_SetUserRegistryKey(HKEY root, const wchar_t* key) { return set_key(root, key); }
int WINAPI qrvnet_SetSystemRegistryKey(HKEY root, const wchar_t* key) { return set_key(root, key); }

// There is nothing to gather: the library keeps no usage data.
int WINAPI qrvnet_InitAnalyticsManager() {
    std::lock_guard guard(g_lock);
    // The return value is simply whether Init has run.
    return g_lib.initialised ? 1 : 0;
}

int WINAPI qrvnet_GetMenuItemsCount(int menu) {
    std::lock_guard guard(g_lock);
    if (menu != QRVNET_INFO_MENU) return 0;
    // Counting is what rebuilds the menu, so it has to be called before the index-based getters
    // see current data.
    reload_menu();
    return static_cast<int>(g_lib.menu.size());
}

int WINAPI qrvnet_GetMenuItemsID(int menu, int index) {
    std::lock_guard guard(g_lock);
    const MenuEntry* e = entry_at(menu, index);
    return e ? e->id : 0;
}

const wchar_t* WINAPI qrvnet_GetMenuItemsText(int menu, int index) {
    std::lock_guard guard(g_lock);
    const MenuEntry* e = entry_at(menu, index);
    // The pointer stays valid only until the menu is rebuilt or cleared. An unknown index gives an
    // empty string.
    return e ? e->text.c_str() : L"";
}

HICON WINAPI qrvnet_GetMenuItemsImage(int menu, int index) {
    std::lock_guard guard(g_lock);
    const MenuEntry* e = entry_at(menu, index);
    // The icon stays owned by the menu entry, so it lasts only as long as the entry does.
    return e ? e->icon.get() : nullptr;
}

int WINAPI qrvnet_ProcessMenuItem(HWND mainWindow, int itemId) {
    std::wstring target, parameters;
    int result = 0;
    {
        std::lock_guard guard(g_lock);
        // Separators never match. With duplicate IDs, the first entry in sorted order wins.
        auto it = std::find_if(g_lib.menu.begin(), g_lib.menu.end(),
                               [itemId](const MenuEntry& e) { return e.id == itemId && !e.text.empty(); });
        if (it == g_lib.menu.end()) return 0;
        target = expand(it->target, g_lib.productId, g_lib.version, g_lib.lang);
        parameters = expand(it->parameters, g_lib.productId, g_lib.version, g_lib.lang);
        result = it->result;
    }
    // Runs after the lock is released, so a slow launch does not block other calls. Result is
    // returned even if the launch fails.
    shell_open(mainWindow, target, parameters);
    return result;
}

int WINAPI qrvnet_OpenLinkTargetInBrowser(const wchar_t* target, const wchar_t* productId, const wchar_t* version,
                                          int, const wchar_t* culture, const wchar_t*) {
    std::lock_guard guard(g_lock);
    // The unnamed int and the last string are ignored. The caller's strings, not the stored ones,
    // fill the placeholders.
    return open_link(nullptr, text_of(target), text_of(productId), text_of(version), text_of(culture)) ? 1 : 0;
}

// Problem reports and information channels are pages of the maker's: opened when the
// data names them, never filled in or sent from here.
int WINAPI qrvnet_ProblemReportSend(HWND mainWindow) {
    std::lock_guard guard(g_lock);
    return open_link(mainWindow, L"problemreport", g_lib.productId, g_lib.version, g_lib.lang) ? 1 : 0;
}

int WINAPI qrvnet_StartInfoChannelsConfig(HWND owner) {
    std::lock_guard guard(g_lock);
    return open_link(owner, L"infochannels", g_lib.productId, g_lib.version, g_lib.lang) ? 1 : 0;
}

// Drops the menu but keeps the product data and the key.
int WINAPI qrvnet_Shutdown(HWND) {
    std::lock_guard guard(g_lock);
    g_lib.menu.clear();
    return g_lib.initialised ? 1 : 0;
}

int WINAPI qrvnet_Destroy() {
    std::lock_guard guard(g_lock);
    // Clears initialised too, so the setters return 0 until Init runs again.
    g_lib = Library{};
    return 1;
}

} // extern "C"
