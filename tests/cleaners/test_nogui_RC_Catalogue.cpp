// The registry cleaner's catalogue: for every kind of broken entry one planted entry is found
// by the full search with its problem ID and category, its healthy twin is not, and the
// deletion removes exactly what the finding names.
#include "rc_test_support.h"

#include "Backup_Registry.h"

#include <atomic>
#include <functional>

using zqtest::RcWorld;

namespace {

// Where a finding's deletion acts: a key, or a value of it.
struct Place {
    // The full key path below w.root().
    std::wstring Key;
    bool IsValue = false;
    // Used only when IsValue is set; an empty name stands for the key's default value.
    std::wstring Value;
};
Place key_at(const std::wstring& k) { return {k, false, {}}; }
Place value_at(const std::wstring& k, const std::wstring& v) { return {k, true, v}; }

// Looks for the value when the place is a value, and otherwise for the key.
bool place_exists(const RcWorld& w, const Place& p) {
    return p.IsValue ? Reg_ValueExists(w.root(), p.Key, p.Value) : Reg_KeyExists(w.root(), p.Key);
}

// One catalogue entry: the scan's problem ID and category expected on the single finding, and how
// to plant its case.
struct ScanCase {
    const char* Name;
    int32_t Id;
    int32_t Category;
    // Plants the broken entry and its healthy twin; gives where the deletion acts and the twin.
    std::function<std::pair<Place, Place>(RcWorld&)> Plant;
    std::function<void(RcWorld&)> Setup = {};
};

// The registry ignores letter case, so the "SOFTWARE" and "Software" spellings among these paths
// name the same keys.
const wchar_t kHelp[] = L"SOFTWARE\\Microsoft\\Windows\\Help";
const wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Used with w.U, under the user's hive rather than the machine's.
const wchar_t kFileExts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
const wchar_t kMenuOrder[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs";

// Builds a binary value with 28 zero bytes, then the path in UTF-16 little-endian keeping only
// each character's low byte, then a two-byte zero terminator. A 4-character path gives 28 + 8 + 2
// = 38 bytes.
std::vector<BYTE> slow_info_cache(const std::wstring& path) {
    std::vector<BYTE> data(28, 0);
    for (wchar_t c : path) {
        data.push_back(BYTE(c & 0xFF));
        data.push_back(0);
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// Built once on first call and reused by the test that walks it.
const std::vector<ScanCase>& Cases() {
    static const std::vector<ScanCase> cases = {
        {"SharedDlls", 1, 3,
         [](RcWorld& w) {
             w.put_raw(w.M(kSharedDlls), w.gone(L"a.dll"), REG_DWORD, {1, 0, 0, 0});
             w.put_raw(w.M(kSharedDlls), w.here(L"a.dll"), REG_DWORD, {1, 0, 0, 0});
             return std::pair{value_at(w.M(kSharedDlls), w.gone(L"a.dll")),
                              value_at(w.M(kSharedDlls), w.dir / L"here\\a.dll")};
         }},
        {"HelpFiles", 2, 6,
         [](RcWorld& w) {
             w.put(w.M(kHelp), L"gone.hlp", w.dir / L"gone");
             w.here(L"here.hlp");
             w.put(w.M(kHelp), L"here.hlp", w.dir / L"here");
             return std::pair{value_at(w.M(kHelp), L"gone.hlp"), value_at(w.M(kHelp), L"here.hlp")};
         }},
        {"HelpFilesEmpty", 13, 6,
         [](RcWorld& w) {
             // The second argument gives the file's content, so empty.chm exists but has no bytes;
             // that is problem 13, not a missing file.
             w.here(L"empty.chm", "");
             w.here(L"full.chm");
             const std::wstring k = w.M(L"SOFTWARE\\Microsoft\\Windows\\HTML Help");
             w.put(k, L"empty.chm", w.dir / L"here");
             w.put(k, L"full.chm", w.dir / L"here");
             return std::pair{value_at(k, L"empty.chm"), value_at(k, L"full.chm")};
         }},
        {"MmcSnapIns", 15, 6,
         [](RcWorld& w) {
             const std::wstring k = w.M(L"SOFTWARE\\Microsoft\\MMC\\SnapIns");
             // Each snap-in subkey's HelpTopic names a file; only {A}'s is missing.
             w.put(k + L"\\{A}", L"HelpTopic", w.gone(L"snap.chm"));
             w.put(k + L"\\{B}", L"HelpTopic", w.here(L"snap.chm"));
             return std::pair{value_at(k + L"\\{A}", L"HelpTopic"), value_at(k + L"\\{B}", L"HelpTopic")};
         }},
        {"AppPaths", 3, 7,
         [](RcWorld& w) {
             // App Paths entries are judged by their default value, and the deletion removes the
             // whole subkey.
             w.put(w.M(kAppPaths) + L"\\gone.exe", L"", w.gone(L"gone.exe"));
             w.put(w.M(kAppPaths) + L"\\here.exe", L"", w.here(L"here.exe"));
             return std::pair{key_at(w.M(kAppPaths) + L"\\gone.exe"), key_at(w.M(kAppPaths) + L"\\here.exe")};
         }},
        {"AppPathsEmpty", 14, 7,
         [](RcWorld& w) {
             // A subkey with no values at all is its own problem (14).
             w.put_key(w.M(kAppPaths) + L"\\empty.exe");
             w.put(w.M(kAppPaths) + L"\\full.exe", L"", w.here(L"full.exe"));
             return std::pair{key_at(w.M(kAppPaths) + L"\\empty.exe"), key_at(w.M(kAppPaths) + L"\\full.exe")};
         }},
        {"AppCompat", 3, 7,
         [](RcWorld& w) {
             const std::wstring k = w.U(L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers");
             // The value name is the program path, so the deletion removes that value from the
             // user's Layers key.
             w.put(k, w.gone(L"old.exe"), L"RUNASADMIN");
             w.put(k, w.here(L"new.exe"), L"RUNASADMIN");
             return std::pair{value_at(k, w.gone(L"old.exe")), value_at(k, w.dir / L"here\\new.exe")};
         }},
        {"Fonts", 4, 4,
         [](RcWorld& w) {
             const std::wstring k = w.M(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
             // Font data is a bare file name resolved in Places.FontsFolder; only here.ttf is
             // written there.
             zqtest::write_file(w.rc.Places.FontsFolder + L"\\here.ttf", "x");
             w.put(k, L"Gone (TrueType)", L"gone.ttf");
             w.put(k, L"Here (TrueType)", L"here.ttf");
             return std::pair{value_at(k, L"Gone (TrueType)"), value_at(k, L"Here (TrueType)")};
         }},
        {"Sounds", 5, 5,
         [](RcWorld& w) {
             const std::wstring k = w.U(L"AppEvents\\Schemes\\Apps\\.Default");
             // The sound's file is the default value of .Current.
             w.put(k + L"\\Beep\\.Current", L"", w.gone(L"beep.wav"));
             w.put(k + L"\\Ding\\.Current", L"", w.here(L"ding.wav"));
             return std::pair{value_at(k + L"\\Beep\\.Current", L""), value_at(k + L"\\Ding\\.Current", L"")};
         }},
        {"StartMenuOrder", 6, 8,
         [](RcWorld& w) {
             // Folders are checked against StartMenuFolders[3]; the Setup below turns VistaOrLater
             // off for this case.
             w.put_key(w.U(kMenuOrder) + L"\\Gone Folder");
             w.put_key(w.U(kMenuOrder) + L"\\Here Folder");
             zqtest::make_dirs(w.rc.Places.StartMenuFolders[3] + L"\\Here Folder");
             return std::pair{key_at(w.U(kMenuOrder) + L"\\Gone Folder"), key_at(w.U(kMenuOrder) + L"\\Here Folder")};
         },
         [](RcWorld& w) { w.rc.VistaOrLater = false; }},
        {"ArpCache", 21, 9,
         [](RcWorld& w) {
             const std::wstring k = w.M(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache");
             // Both entries carry the same value name; only the program path inside the binary
             // data differs.
             w.put_raw(k + L"\\GoneApp", L"SlowInfoCache", REG_BINARY, slow_info_cache(w.gone(L"app.exe")));
             w.put_raw(k + L"\\HereApp", L"SlowInfoCache", REG_BINARY, slow_info_cache(w.here(L"app.exe")));
             return std::pair{key_at(k + L"\\GoneApp"), key_at(k + L"\\HereApp")};
         }},
        {"InstallerFolders", 20, 9,
         [](RcWorld& w) {
             const std::wstring k = w.M(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders");
             // The value names are folder paths with a trailing backslash and the data is empty.
             w.put(k, w.dir / L"gone\\", L"");
             w.put(k, w.dir / L"here\\", L"");
             return std::pair{value_at(k, w.dir / L"gone\\"), value_at(k, w.dir / L"here\\")};
         }},
        {"UninstallInstallSource", 22, 9,
         [](RcWorld& w) {
             // Only the InstallSource value is deleted; the key and its DisplayName stay.
             w.put(w.M(kUninstall) + L"\\GoneSrc", L"InstallSource", w.dir / L"gone\\");
             w.put(w.M(kUninstall) + L"\\GoneSrc", L"DisplayName", L"Gone source");
             w.put(w.M(kUninstall) + L"\\HereSrc", L"InstallSource", w.dir / L"here\\");
             return std::pair{value_at(w.M(kUninstall) + L"\\GoneSrc", L"InstallSource"),
                              value_at(w.M(kUninstall) + L"\\HereSrc", L"InstallSource")};
         }},
        {"EmptySoftwareKeys", 12, 9,
         [](RcWorld& w) {
             w.put_key(w.M(L"Software\\Empty Vendor"));
             w.put(w.M(L"Software\\Full Vendor"), L"Version", L"1");
             return std::pair{key_at(w.M(L"Software\\Empty Vendor")), key_at(w.M(L"Software\\Full Vendor"))};
         }},
        // Keys that Windows makes and may leave empty, in both views.
        {"EmptyStandardSoftwareKeys", 12, 9,
         [](RcWorld& w) {
             // Software\\Policies is left empty yet must not be reported.
             w.put_key(w.M(L"Software\\Empty Vendor"));
             w.put_key(w.M(L"Software\\Policies"));
             return std::pair{key_at(w.M(L"Software\\Empty Vendor")), key_at(w.M(L"Software\\Policies"))};
         }},
        {"EmptyRegisteredApplications32", 12, 9,
         [](RcWorld& w) {
             // Wow6432Node keys are searched only with Is64 set by this case's Setup; the empty
             // RegisteredApplications key must stay unreported.
             w.put_key(w.M(L"SOFTWARE\\Wow6432Node\\Empty Vendor"));
             w.put_key(w.M(L"SOFTWARE\\Wow6432Node\\RegisteredApplications"));
             return std::pair{key_at(w.M(L"SOFTWARE\\Wow6432Node\\Empty Vendor")),
                              key_at(w.M(L"SOFTWARE\\Wow6432Node\\RegisteredApplications"))};
         },
         [](RcWorld& w) { w.rc.Is64 = true; }},
        {"EmptyUninstallKeys", 16, 9,
         [](RcWorld& w) {
             // An uninstall subkey with no values is problem 16; the twin has a DisplayName.
             w.put_key(w.M(kUninstall) + L"\\Empty");
             w.put(w.M(kUninstall) + L"\\Full", L"DisplayName", L"Full");
             return std::pair{key_at(w.M(kUninstall) + L"\\Empty"), key_at(w.M(kUninstall) + L"\\Full")};
         }},
        {"UserAssist", 8, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\{GUID}\\Count");
             // The value names are stored ROT13-encoded, prefix included, so the deletion must use
             // the encoded name.
             const std::wstring goneName = RC_Rot13(L"UEME_RUNPATH:" + w.gone(L"ran.exe"));
             const std::wstring hereName = RC_Rot13(L"UEME_RUNPATH:" + w.here(L"ran.exe"));
             w.put_raw(k, goneName, REG_BINARY, {1, 2, 3});
             w.put_raw(k, hereName, REG_BINARY, {1, 2, 3});
             return std::pair{value_at(k, goneName), value_at(k, hereName)};
         }},
        {"OpenSaveMru", 9, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSaveMRU\\txt");
             w.put(k, L"a", w.gone(L"a.txt"));
             w.put(k, L"b", w.here(L"b.txt"));
             // MRUList lists the order of the entries; it is not reported itself.
             w.put(k, L"MRUList", L"ab");
             return std::pair{value_at(k, L"a"), value_at(k, L"b")};
         }},
        {"MuiCache", 10, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
             // The value name is the program path and the data its display name.
             w.put(k, w.gone(L"mui.exe"), L"Gone");
             w.put(k, w.here(L"mui.exe"), L"Here");
             return std::pair{value_at(k, w.gone(L"mui.exe")), value_at(k, w.dir / L"here\\mui.exe")};
         }},
        // Newer systems name the value after the program with a suffix: the program is checked,
        // the value itself is deleted.
        {"MuiCacheFriendlyAppName", 10, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
             // The program checked is the part before the suffix, and the deletion removes the
             // whole suffixed value.
             const std::wstring goneName = w.gone(L"app.exe") + L".FriendlyAppName";
             const std::wstring hereName = w.here(L"app.exe") + L".FriendlyAppName";
             w.put(k, goneName, L"Gone");
             w.put(k, hereName, L"Here");
             return std::pair{value_at(k, goneName), value_at(k, hereName)};
         }},
        {"MuiCacheApplicationCompany", 10, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
             const std::wstring goneName = w.gone(L"app.exe") + L".ApplicationCompany";
             const std::wstring hereName = w.here(L"app.exe") + L".ApplicationCompany";
             w.put(k, goneName, L"Maker");
             w.put(k, hereName, L"Maker");
             return std::pair{value_at(k, goneName), value_at(k, hereName)};
         }},
        {"RecentFileListPaint", 17, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List");
             w.put(k, L"File1", w.gone(L"a.bmp"));
             w.put(k, L"File2", w.here(L"b.bmp"));
             return std::pair{value_at(k, L"File1"), value_at(k, L"File2")};
         }},
        {"RecentFileListWordpad", 18, 10,
         [](RcWorld& w) {
             const std::wstring k =
                 w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List");
             w.put(k, L"File1", w.gone(L"a.rtf"));
             w.put(k, L"File2", w.here(L"b.rtf"));
             return std::pair{value_at(k, L"File1"), value_at(k, L"File2")};
         }},
        {"ProgIdCommands", 30, 1,
         [](RcWorld& w) {
             // The command key sits two levels down, yet the deletion removes the whole ProgId
             // key.
             w.put(w.C(L"GoneApp.Doc\\shell\\open\\command"), L"", L"\"" + w.gone(L"app.exe") + L"\" \"%1\"");
             w.put(w.C(L"HereApp.Doc\\shell\\open\\command"), L"", L"\"" + w.here(L"app.exe") + L"\" \"%1\"");
             return std::pair{key_at(w.C(L"GoneApp.Doc")), key_at(w.C(L"HereApp.Doc"))};
         }},
        {"EmptyClassKeys", 31, 1,
         [](RcWorld& w) {
             // A class key with no values or subkeys; the twin has a default value.
             w.put_key(w.C(L"EmptyClass"));
             w.put(w.C(L"FullClass"), L"", L"A class");
             return std::pair{key_at(w.C(L"EmptyClass")), key_at(w.C(L"FullClass"))};
         }},
        {"ExtensionProgIds", 32, 1,
         [](RcWorld& w) {
             w.put(w.C(L".xyz"), L"", L"Missing.ProgId");
             w.put(w.C(L".abc"), L"", L"Present.ProgId");
             w.put(w.C(L"Present.ProgId"), L"", L"Present");
             return std::pair{key_at(w.C(L".xyz")), key_at(w.C(L".abc"))};
         }},
        {"DefaultIcons", 33, 1,
         [](RcWorld& w) {
             // Icon data carries a ",index" suffix after the path. Only the DefaultIcon subkey is
             // deleted, and GoneIcon keeps its default value.
             w.put(w.C(L"GoneIcon\\DefaultIcon"), L"", w.gone(L"icons.dll") + L",3");
             w.put(w.C(L"GoneIcon"), L"", L"Gone icon");
             w.put(w.C(L"HereIcon\\DefaultIcon"), L"", w.here(L"icons.dll") + L",1");
             return std::pair{key_at(w.C(L"GoneIcon\\DefaultIcon")), key_at(w.C(L"HereIcon\\DefaultIcon"))};
         }},
        {"FileExtsEmpty", 7, 1,
         [](RcWorld& w) {
             // An OpenWithList with no values makes the extension's whole FileExts key the
             // finding; .def's class is registered.
             w.put_key(w.U(kFileExts) + L"\\.abc\\OpenWithList");
             w.put(w.U(kFileExts) + L"\\.def\\OpenWithList", L"a", L"x.exe");
             w.put(w.C(L".def"), L"", L"deffile");
             w.put(w.C(L"deffile"), L"", L"Def file");
             return std::pair{key_at(w.U(kFileExts) + L"\\.abc"), key_at(w.U(kFileExts) + L"\\.def")};
         }},
        {"FileExtsUnknown", 11, 1,
         [](RcWorld& w) {
             // .qqq has no class key under the classes root, while .kkk's class is planted.
             w.put(w.U(kFileExts) + L"\\.qqq\\OpenWithList", L"a", L"x.exe");
             w.put(w.U(kFileExts) + L"\\.kkk\\OpenWithList", L"a", L"x.exe");
             w.put(w.C(L".kkk"), L"", L"kkkfile");
             w.put(w.C(L"kkkfile"), L"", L"K file");
             return std::pair{key_at(w.U(kFileExts) + L"\\.qqq"), key_at(w.U(kFileExts) + L"\\.kkk")};
         }},
        {"Applications", 34, 1,
         [](RcWorld& w) {
             // The key name and the quoted program in the command are both the program; the
             // deletion removes the key under Applications.
             w.put(w.C(L"Applications\\gone.exe\\shell\\open\\command"), L"", L"\"" + w.gone(L"gone.exe") + L"\" \"%1\"");
             w.put(w.C(L"Applications\\here.exe\\shell\\open\\command"), L"", L"\"" + w.here(L"here.exe") + L"\" \"%1\"");
             return std::pair{key_at(w.C(L"Applications\\gone.exe")), key_at(w.C(L"Applications\\here.exe"))};
         }},
        {"ClsidToolboxBitmaps", 41, 2,
         [](RcWorld& w) {
             // ToolBoxBitmap32 data is a path with an icon index.
             w.put(w.C(L"CLSID\\{G}\\ToolBoxBitmap32"), L"", w.gone(L"ctl.ocx") + L",1");
             w.put(w.C(L"CLSID\\{H}\\ToolBoxBitmap32"), L"", w.here(L"ctl.ocx") + L",1");
             return std::pair{key_at(w.C(L"CLSID\\{G}\\ToolBoxBitmap32")), key_at(w.C(L"CLSID\\{H}\\ToolBoxBitmap32"))};
         }},
        {"ClsidInprocServers", 40, 2,
         [](RcWorld& w) {
             w.put(w.C(L"CLSID\\{G}\\InprocServer32"), L"", w.gone(L"srv.dll"));
             w.put(w.C(L"CLSID\\{H}\\InprocServer32"), L"", w.here(L"srv.dll"));
             return std::pair{key_at(w.C(L"CLSID\\{G}\\InprocServer32")), key_at(w.C(L"CLSID\\{H}\\InprocServer32"))};
         }},
        {"ClsidEmptyInprocServer32", 42, 2,
         [](RcWorld& w) {
             w.put_key(w.C(L"CLSID\\{G}\\InprocServer32"));
             // A ThreadingModel value alone keeps the twin's key from counting as empty.
             w.put(w.C(L"CLSID\\{H}\\InprocServer32"), L"ThreadingModel", L"Both");
             return std::pair{key_at(w.C(L"CLSID\\{G}\\InprocServer32")), key_at(w.C(L"CLSID\\{H}\\InprocServer32"))};
         }},
        {"ClsidEmptyInprocServer", 44, 2,
         [](RcWorld& w) {
             w.put_key(w.C(L"CLSID\\{G}\\InprocServer"));
             w.put(w.C(L"CLSID\\{H}\\InprocServer"), L"x", L"y");
             return std::pair{key_at(w.C(L"CLSID\\{G}\\InprocServer")), key_at(w.C(L"CLSID\\{H}\\InprocServer"))};
         }},
        {"ClsidEmptyToolboxBitmap", 43, 2,
         [](RcWorld& w) {
             w.put_key(w.C(L"CLSID\\{G}\\ToolBoxBitmap32"));
             w.put(w.C(L"CLSID\\{H}\\ToolBoxBitmap32"), L"", w.here(L"tb.ocx") + L",2");
             return std::pair{key_at(w.C(L"CLSID\\{G}\\ToolBoxBitmap32")), key_at(w.C(L"CLSID\\{H}\\ToolBoxBitmap32"))};
         }},
        {"ClsidTypeLibs", 46, 2,
         [](RcWorld& w) {
             w.put(w.C(L"CLSID\\{G}\\TypeLib"), L"", L"{MISSING-LIB}");
             w.put(w.C(L"CLSID\\{H}\\TypeLib"), L"", L"{PRESENT-LIB}");
             w.put(w.C(L"TypeLib\\{PRESENT-LIB}\\1.0"), L"", L"Present library");
             return std::pair{key_at(w.C(L"CLSID\\{G}\\TypeLib")), key_at(w.C(L"CLSID\\{H}\\TypeLib"))};
         }},
        {"TypeLibHelpDirs", 50, 2,
         [](RcWorld& w) {
             w.put(w.C(L"TypeLib\\{L1}\\1.0"), L"", L"Lib one");
             // An empty HELPDIR key is the finding; L2's HELPDIR names an existing folder.
             w.put_key(w.C(L"TypeLib\\{L1}\\1.0\\HELPDIR"));
             w.put(w.C(L"TypeLib\\{L2}\\1.0\\HELPDIR"), L"", w.dir / L"here");
             return std::pair{key_at(w.C(L"TypeLib\\{L1}\\1.0\\HELPDIR")), key_at(w.C(L"TypeLib\\{L2}\\1.0\\HELPDIR"))};
         }},
        {"InterfaceTypeLibs", 51, 2,
         [](RcWorld& w) {
             w.put(w.C(L"Interface\\{I1}\\TypeLib"), L"", L"{MISSING-LIB}");
             w.put(w.C(L"Interface\\{I2}\\TypeLib"), L"", L"{PRESENT-LIB}");
             // The present library is planted only through its HELPDIR subkey, which is enough for
             // the twin to go unreported.
             w.put(w.C(L"TypeLib\\{PRESENT-LIB}\\1.0\\HELPDIR"), L"", w.dir / L"here");
             return std::pair{key_at(w.C(L"Interface\\{I1}\\TypeLib")), key_at(w.C(L"Interface\\{I2}\\TypeLib"))};
         }},
        {"FirewallRules", 60, 11,
         [](RcWorld& w) {
             const std::wstring k = w.M(L"SYSTEM\\ControlSet001\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules");
             // The rule names its program in the App field. RuleVar's path uses an environment
             // variable and must not be reported, as only one finding is allowed.
             w.put(k, L"RuleGone", L"v2.10|Action=Allow|Active=TRUE|App=" + w.gone(L"fw.exe") + L"|Name=Gone|");
             w.put(k, L"RuleHere", L"v2.10|Action=Allow|Active=TRUE|App=" + w.here(L"fw.exe") + L"|Name=Here|");
             w.put(k, L"RuleVar", L"v2.10|Action=Allow|App=%SystemRoot%\\gone.exe|Name=Var|");
             return std::pair{value_at(k, L"RuleGone"), value_at(k, L"RuleHere")};
         }},
    };
    return cases;
}

} // namespace

TEST(RegistryCleanerCatalogue, EveryScanFindsItsBrokenEntryOnlyAndDeletionRemovesIt) {
    for (const ScanCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        RcWorld w;
        // Setup must run before Plant, which may depend on what it sets.
        if (c.Setup) c.Setup(w);
        const auto [broken, twin] = c.Plant(w);
        w.search();
        // Exactly one finding: the twin and every other planted entry must go unreported.
        ASSERT_EQ(w.rc.Findings.size(), 1u);
        const TTreeData_RC_Finding& f = w.rc.Findings.front();
        EXPECT_EQ(f.ProblemID, c.Id);
        EXPECT_EQ(f.Category, c.Category);
        EXPECT_EQ(f.DeleteRoot, w.root());
        EXPECT_EQ(f.DeleteKeyPath, broken.Key);
        // A finding deletes either a value or a key, never both.
        EXPECT_EQ(f.DeleteValue, broken.IsValue);
        EXPECT_EQ(f.DeleteKey, !broken.IsValue);
        if (broken.IsValue) {
            EXPECT_EQ(f.DeleteValueName, broken.Value);
        }
        EXPECT_TRUE(f.Checked);
        EXPECT_FALSE(TRegistryCleaner::DescribeFinding(f).Line1.empty());

        // The backup folder is set before the deletion, which must write a backup file there.
        w.rc.BackupsFolder = w.dir / L"Backups";
        EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 1);
        ASSERT_FALSE(w.rc.BackupFile.empty());
        EXPECT_TRUE(w.rc.Findings.front().Deleted);
        EXPECT_FALSE(place_exists(w, broken));
        EXPECT_TRUE(place_exists(w, twin));
        // Only one of the two counters may grow, and by one.
        EXPECT_EQ(w.rc.ValuesDeleted + w.rc.KeysDeleted, 1u);
        // Nothing is left to find, and the twin was never touched.
        w.search();
        EXPECT_TRUE(w.rc.Findings.empty());
    }
}

TEST(RegistryCleanerCatalogue, SearchStepsMatchTheProgressOfBothWindowsWidths) {
    RcWorld w;
    int steps = 0;
    // A progress report with an empty Item counts as one search step.
    w.work.SetProgressSink([&](const WorkProgress& p) { steps += p.Item.empty() ? 1 : 0; });
    w.rc.Is64 = false;
    // The 64-bit run takes 15 steps more than the 32-bit one, and the steps announced must match
    // those reported during the search.
    EXPECT_EQ(w.rc.SearchSteps(w.all()), 40);
    w.rc.Search(w.all(), w.work);
    EXPECT_EQ(steps, 40);
    w.rc.Is64 = true;
    steps = 0;
    EXPECT_EQ(w.rc.SearchSteps(w.all()), 55);
    w.rc.Search(w.all(), w.work);
    EXPECT_EQ(steps, 55);
    // No group chosen: nothing is searched.
    std::array<bool, RC_CATEGORY_COUNT + 1> none{};
    EXPECT_EQ(w.rc.SearchSteps(none), 0);
}

// An uninstall key present in both views is reported once, by the first pass; one present only in
// the 32-bit view is reported by the second pass with " (32Bit)" added to its name.
TEST(RegistryCleanerCatalogue, SecondPassesListEntriesOfBothViewsOnce) {
    RcWorld w;
    w.rc.Is64 = true;
    w.put_key(w.M(kUninstall) + L"\\Both");
    w.put_key(w.M(L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Both"));
    w.put_key(w.M(L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Only32"));
    // The pass with false runs first, which is why Findings[0] is the native view's key.
    w.rc.Scan_EmptyUninstallKeys(16, 9, false, w.work);
    w.rc.Scan_EmptyUninstallKeys(16, 9, true, w.work);
    ASSERT_EQ(w.rc.Findings.size(), 2u);
    EXPECT_EQ(w.rc.Findings[0].DeleteKeyPath, w.M(kUninstall) + L"\\Both");
    EXPECT_EQ(w.rc.Findings[1].DisplayName, L"Only32 (32Bit)");
}

namespace {

// A scan run on its own: the findings it made in order (display name, detail and the last
// component of the key it deletes) and the counters, with the temp folder shown as "~".
std::wstring scan_trace(const RcWorld& w) {
    // Replaces every occurrence of the scratch folder's path with "~", so dir\\gone\\a.exe reads
    // ~\\gone\\a.exe.
    const auto relative = [&](std::wstring text) {
        const std::wstring dir = w.dir.path();
        for (size_t at; (at = text.find(dir)) != std::wstring::npos;) text.replace(at, dir.size(), L"~");
        return text;
    };
    std::wstring trace;
    for (const TTreeData_RC_Finding& f : w.rc.Findings) {
        trace += relative(f.DisplayName);
        if (!f.Detail.empty()) trace += L" [" + relative(f.Detail) + L"]";
        // Takes the text after the last backslash; with none, rfind gives npos, npos + 1 wraps to
        // 0 and the whole path is kept.
        trace += L" @" + f.DeleteKeyPath.substr(f.DeleteKeyPath.rfind(L'\\') + 1) + L"; ";
    }
    // The counters of values and keys the scan looked at.
    return trace + L"V=" + std::to_wstring(w.rc.ValuesScanned) + L" K=" + std::to_wstring(w.rc.KeysScanned);
}

// Values are planted in the order of their names, the order every registry lists them in.
struct WalkCase {
    const char* Name;
    // The entry on drive B: is judged through DrivePresent, which sets the stop flag in the
    // stopping run.
    std::function<void(RcWorld&)> Plant;  // an entry on drive B: stops the run when it is judged
    std::function<void(RcWorld&)> Run;
    const wchar_t* Whole;                 // the trace of a run to the end
    // Null for a scan with no B: entry; its stopping run is skipped.
    const wchar_t* Stopped;               // the trace of a run stopped there (none: it judges no file)
};

// Never reported: DrivePresent says no drive is there, and no Whole trace lists it.
const wchar_t kAway[] = L"B:\\away\\q.exe";

const std::vector<WalkCase>& WalkCases() {
    static const std::vector<WalkCase> cases = {
        {"AppCompat",
         [](RcWorld& w) {
             const std::wstring layers = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
             const std::wstring persisted = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
                                            L"Compatibility Assistant\\Persisted";
             // Machine and user Layers are both walked, then Persisted; NotAPath is counted in V
             // but not listed.
             w.put(w.M(layers), w.gone(L"a.exe"), L"RUNASADMIN");
             w.put(w.M(layers), L"NotAPath", L"RUNASADMIN");
             w.put(w.U(layers), kAway, L"RUNASADMIN");
             w.put(w.U(layers), w.gone(L"b.exe"), L"RUNASADMIN");
             w.put(w.U(layers), w.gone(L"c.exe"), L"RUNASADMIN");
             w.put(w.U(layers), w.here(L"here.exe"), L"RUNASADMIN");
             w.put(w.M(persisted), w.gone(L"d.exe"), L"");
         },
         [](RcWorld& w) { w.rc.Scan_AppCompat(3, 7, w.work); },
         L"~\\gone\\a.exe @Layers; ~\\gone\\b.exe @Layers; ~\\gone\\c.exe @Layers; ~\\gone\\d.exe @Persisted; V=7 K=0",
         L"~\\gone\\a.exe @Layers; V=3 K=0"},
        {"Sounds",
         [](RcWorld& w) {
             const std::wstring apps = w.U(L"AppEvents\\Schemes\\Apps");
             w.put(apps + L"\\.Default\\Beep\\.Current", L"", w.gone(L"beep.wav"));
             w.put(apps + L"\\.Default\\Ding\\.Current", L"", w.here(L"ding.wav"));
             // Qevent's file is on drive B:. Zap is judged by .Default, and Other's detail comes
             // from its key's default value "Other App".
             w.put(apps + L"\\.Default\\Qevent\\.Current", L"", kAway);
             w.put(apps + L"\\.Default\\Zap\\.Default", L"", w.gone(L"zap.wav"));
             w.put(apps + L"\\Other", L"", L"Other App");
             w.put(apps + L"\\Other\\Boom\\.Current", L"", w.gone(L"boom.wav"));
         },
         [](RcWorld& w) { w.rc.Scan_Sounds(5, 5, w.work); },
         L"Beep\\.Current [.Default] @.Current; Zap\\.Default [.Default] @.Default; "
         L"Boom\\.Current [Other App] @.Current; V=0 K=5",
         L"Beep\\.Current [.Default] @.Current; V=0 K=3"},
        {"StartMenuOrder",
         [](RcWorld& w) {
             w.rc.VistaOrLater = false;
             w.put_key(w.U(kMenuOrder) + L"\\A\\B");
             w.put_key(w.U(kMenuOrder) + L"\\Here Folder\\Sub");
             // Here Folder exists in StartMenuFolders[1] but its Sub does not, so Sub is reported
             // while its parent is not.
             zqtest::make_dirs(w.rc.Places.StartMenuFolders[1] + L"\\Here Folder");
         },
         [](RcWorld& w) { w.rc.Scan_StartMenuOrder(6, 8, w.work); },
         L"A [A] @A; A\\B [A\\B] @B; Here Folder\\Sub [Here Folder\\Sub] @Sub; V=0 K=4", nullptr},
        {"UserAssist",
         [](RcWorld& w) {
             const std::wstring base = w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist");
             w.put_raw(base + L"\\{A}\\Count", RC_Rot13(L"UEME_RUNPATH:" + w.gone(L"a.exe")), REG_BINARY, {1});
             w.put_raw(base + L"\\{A}\\Count", RC_Rot13(w.gone(L"b.exe")), REG_BINARY, {1});
             // Names with and without the UEME_RUNPATH prefix are judged. UEME_CTLSESSION is
             // counted but not listed, and c.exe exists.
             w.put_raw(base + L"\\{A}\\Count", RC_Rot13(L"UEME_CTLSESSION"), REG_BINARY, {1});
             w.put_raw(base + L"\\{B}\\Count", RC_Rot13(w.here(L"c.exe")), REG_BINARY, {1});
             w.put_raw(base + L"\\{B}\\Count", RC_Rot13(kAway), REG_BINARY, {1});
             w.put_raw(base + L"\\{B}\\Count", RC_Rot13(w.gone(L"d.exe")), REG_BINARY, {1});
             w.put_raw(base + L"\\{C}\\Count", RC_Rot13(w.gone(L"e.exe")), REG_BINARY, {1});
         },
         [](RcWorld& w) { w.rc.Scan_UserAssist(8, 10, w.work); },
         L"a.exe @Count; b.exe @Count; d.exe @Count; e.exe @Count; V=7 K=0",
         L"a.exe @Count; b.exe @Count; V=6 K=0"},
        {"Applications",
         [](RcWorld& w) {
             const auto app = [&](const std::wstring& name, const std::wstring& program) {
                 w.put(w.C(L"Applications\\" + name + L"\\shell\\open\\command"), L"", L"\"" + program + L"\" \"%1\"");
             };
             app(L"gone.exe", w.gone(L"gone.exe"));
             app(L"here.exe", w.here(L"here.exe"));
             // The key is not a program name, so it is not listed though its program is missing.
             app(L"notaprogram", w.gone(L"notaprogram.exe"));
             app(L"q.exe", kAway);
             app(L"zgone.exe", w.gone(L"zgone.exe"));
         },
         [](RcWorld& w) { w.rc.Scan_Applications(34, 1, w.work); },
         L"gone.exe @gone.exe; zgone.exe @zgone.exe; V=0 K=4", L"gone.exe @gone.exe; V=0 K=3"},
        {"OpenSaveMru",
         [](RcWorld& w) {
             const std::wstring base =
                 w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSaveMRU");
             w.put(base + L"\\txt", L"a", w.gone(L"a.txt"));
             w.put(base + L"\\txt", L"b", kAway);
             w.put(base + L"\\txt", L"c", w.gone(L"c.txt"));
             // The txt key yields one finding per missing entry (a and c), named after the
             // extension key, and K counts the two extension keys.
             w.put(base + L"\\txt", L"MRUList", L"cba");
             w.put(base + L"\\zip", L"a", w.gone(L"z.zip"));
         },
         [](RcWorld& w) { w.rc.Scan_OpenSaveMru(9, 10, w.work); },
         L"txt @txt; txt @txt; zip @zip; V=0 K=2", L"txt @txt; V=0 K=2"},
        {"FirewallRules",
         [](RcWorld& w) {
             const auto rules = [&](int set) {
                 // Builds the rules key of ControlSet001, 002 and so on from the set number; sets
                 // 1 and 3 are planted.
                 return w.M(L"SYSTEM\\ControlSet00" + std::to_wstring(set) +
                            L"\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules");
             };
             const auto rule = [&](int set, const std::wstring& name, const std::wstring& app) {
                 w.put(rules(set), name, L"v2.10|Action=Allow|App=" + app + L"|Name=" + name + L"|");
             };
             // The last rule of the first key stops the run.
             rule(1, L"Gone1", w.gone(L"a.exe"));
             rule(1, L"Gone2", w.gone(L"c.exe"));
             rule(1, L"Here", w.here(L"b.exe"));
             // A rule without an App field names no program and is not listed.
             w.put(rules(1), L"NoApp", L"v2.10|Action=Allow|Name=NoApp|");
             rule(1, L"Stop", kAway);
             rule(3, L"Gone3", w.gone(L"d.exe"));
         },
         [](RcWorld& w) { w.rc.Scan_FirewallRules(60, 11, w.work); },
         L"Gone1 @FirewallRules; Gone2 @FirewallRules; Gone3 @FirewallRules; V=0 K=6",
         L"Gone1 @FirewallRules; Gone2 @FirewallRules; V=0 K=5"},
    };
    return cases;
}

} // namespace

// Each walked scan runs to its end and then, where it judges a B: entry, again with a stop raised
// while that entry is judged; the trace must show what was listed and counted up to that point.
TEST(RegistryCleanerCatalogue, WalkedScansCountWhatTheyListAndStopBetweenEntries) {
    for (const WalkCase& c : WalkCases()) {
        SCOPED_TRACE(c.Name);
        for (const bool stopping : {false, true}) {
            if (stopping && !c.Stopped) continue;
            RcWorld w;
            c.Plant(w);
            // The flag is set through DrivePresent while the scan runs, and the work object polls
            // it.
            std::atomic<bool> stop{false};
            w.work.SetStopFlag(&stop);
            // Drive B: is not fixed; asking whether it is there is the moment the user stops.
            w.rc.OnlyFixedDrives = false;
            w.rc.DrivePresent = [&](wchar_t letter) {
                if (letter == L'B' && stopping) stop = true;
                // Every drive reads as absent, in both runs.
                return false;
            };
            c.Run(w);
            EXPECT_EQ(scan_trace(w), stopping ? c.Stopped : c.Whole);
        }
    }
}
