// The store-app list and the removal of one package. The manifests are read with the
// system's XmlLite; removals go through a generated batch file that starts PowerShell.
#include "nogui_apps.h"

#include "ProjectMessages.h"
#include "debug_output.h"
#include "nogui_Rating.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace {

// ---------------------------------------------------------------- manifest reading

// Owner of one COM interface pointer.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Releases the one reference it holds. Nothing here ever adds a reference, so the pointer
    // written through Put must come with its own, as the creating calls in LoadXml give it.
    ~ComRef() {
        if (p_) p_->Release();
    }
    // Copies are refused because two owners of one pointer would each release it.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // The slot for a creating call's out-parameter; LoadXml uses it only on fresh, empty owners.
    T** Put() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

// The parts of a manifest the list reads: elements by their qualified names as written
// ("uap:VisualElements"), their attributes and text.
struct XmlElement {
    // The qualified name as written, prefix included, so lookups must use the same prefix
    // ("uap:VisualElements").
    std::wstring Name;
    std::vector<std::pair<std::wstring, std::wstring>> Attributes;
    // All text and CDATA directly inside the element, joined in document order.
    std::wstring Text;
    // Owned child elements in document order; several may share a name.
    std::vector<std::unique_ptr<XmlElement>> Children;

    // Only the first child with exactly this name (case counts); later siblings of the same name
    // are never found.
    const XmlElement* Child(const wchar_t* name) const {
        for (const auto& c : Children)
            if (c->Name == name) return c.get();
        return nullptr;
    }
    // Empty when missing.
    std::wstring Attribute(const wchar_t* name) const {
        // The first attribute with this name. A missing attribute and an empty one both give empty
        // text; HasAttribute tells them apart.
        for (const auto& [n, v] : Attributes)
            if (n == name) return v;
        return {};
    }
    bool HasAttribute(const wchar_t* name) const {
        for (const auto& a : Attributes)
            if (a.first == name) return true;
        return false;
    }
};

// Deeper than any manifest: a file nested further is not one.
constexpr size_t kMaxXmlDepth = 64;

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Loads xmllite.dll and looks up CreateXmlReader once, on the first call, through function
// statics; the module stays loaded for the life of the process. Null when either step fails, and
// then every LoadXml returns null.
CreateXmlReaderFn XmlReaderFactory() {
    static zq::unique_hmodule module(::LoadLibraryW(L"xmllite.dll"));
    static const CreateXmlReaderFn create =
        module ? reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "CreateXmlReader")))
               : nullptr;
    return create;
}

// The document's root element, or null when the file is no well-formed XML.
std::unique_ptr<XmlElement> LoadXml(const std::wstring& file) {
    const CreateXmlReaderFn create = XmlReaderFactory();
    if (!create) return nullptr;
    ComRef<IStream> stream;
    // Read-only and shared with everyone, so a manifest another process holds open can still be
    // read.
    if (FAILED(::SHCreateStreamOnFileEx(file.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                        nullptr, stream.Put())))
        return nullptr;
    ComRef<IXmlReader> reader;
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.Put()), nullptr))) return nullptr;
    // A document that carries a DTD makes Read fail, so such a file yields null instead of a tree.
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (FAILED(reader->SetInput(stream.Get()))) return nullptr;

    std::unique_ptr<XmlElement> root;
    // The chain of elements still open, innermost last: new children and text go to open.back().
    std::vector<XmlElement*> open;
    XmlNodeType type = XmlNodeType_None;
    HRESULT hr = S_OK;
    while ((hr = reader->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            const wchar_t* name = nullptr;
            UINT length = 0;
            if (FAILED(reader->GetQualifiedName(&name, &length))) return nullptr;
            auto element = std::make_unique<XmlElement>();
            element->Name.assign(name, length);
            // Read before the attribute walk: afterwards the reader stands on an attribute, not on
            // the element.
            const bool empty = reader->IsEmptyElement() != FALSE;
            for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
                const wchar_t* an = nullptr;
                const wchar_t* av = nullptr;
                UINT anl = 0, avl = 0;
                if (FAILED(reader->GetQualifiedName(&an, &anl)) || FAILED(reader->GetValue(&av, &avl))) return nullptr;
                element->Attributes.emplace_back(std::wstring(an, anl), std::wstring(av, avl));
            }
            XmlElement* raw = element.get();
            if (open.empty()) {
                // A second top-level element means the file is not one document, so it is refused.
                if (root) return nullptr;
                root = std::move(element);
            } else {
                open.back()->Children.push_back(std::move(element));
            }
            // An empty element like <Identity/> has no end tag, so it is never pushed; pushing it
            // would leave it open forever and fail the check after the loop.
            if (!empty) {
                // Only elements with content count toward the limit: a 65th open level makes the
                // whole file null.
                if (open.size() >= kMaxXmlDepth) return nullptr;
                open.push_back(raw);
            }
        } else if (type == XmlNodeType_EndElement) {
            if (open.empty()) return nullptr;
            open.pop_back();
        } else if ((type == XmlNodeType_Text || type == XmlNodeType_CDATA) && !open.empty()) {
            const wchar_t* value = nullptr;
            UINT length = 0;
            if (SUCCEEDED(reader->GetValue(&value, &length))) open.back()->Text.append(value, length);
        }
    }
    // Read returns S_FALSE at the end of input; an error or an element left open gives null.
    // Example: "<Package><Identity Version='1'/></Package>" pushes Package, adds Identity without
    // pushing it, pops Package, and returns Package with one child.
    if (FAILED(hr) || !open.empty()) return nullptr;
    return root;
}

// Follows the path from `from`, always taking the first child of each name.
const XmlElement* FollowPath(const XmlElement* from, std::initializer_list<const wchar_t*> names) {
    // A missing step anywhere makes the result null, and a null start stays null; an empty list
    // returns `from` itself. Example: {Applications, Application} from Package gives the first
    // Application of the first Applications.
    for (const wchar_t* name : names) {
        if (!from) return nullptr;
        from = from->Child(name);
    }
    return from;
}

// ---------------------------------------------------------------- helpers

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

std::wstring UpTo(const std::wstring& text, wchar_t ch) {
    const size_t at = text.find(ch);
    // The whole text when the character is absent; "A_B_C" with '_' gives "A".
    return at == std::wstring::npos ? text : text.substr(0, at);
}

// SHLoadIndirectString with a 2048-character buffer; empty when it cannot be resolved.
std::wstring ResolveIndirect(const std::wstring& text) {
    // A resource string longer than the buffer cannot come back whole.
    std::vector<wchar_t> buffer(2048, L'\0');
    if (FAILED(::SHLoadIndirectString(text.c_str(), buffer.data(), static_cast<UINT>(buffer.size()), nullptr)))
        return {};
    // Forces a terminator at the end whatever the call left there, so the trim below never reads
    // past the buffer.
    buffer.back() = L'\0';
    return Text_Trim(buffer.data());
}

// The whole-day local date of a file's last write; 0 when it cannot be read.
TDateTime FileDay(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // The last-write time is taken in UTC, turned into local time and then into calendar fields;
    // any failing step gives 0.
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !::FileTimeToSystemTime(&local, &st)) return 0;
    // floor drops the time of day: a value of 45000.75 becomes 45000.
    return std::floor(DateTime_FromSystemTime(st));
}

// Bytes to KB, rounded to the nearest whole number, halves to even.
uint32_t BytesToKB(uint64_t bytes) {
    // Examples: 1536 bytes gives 1 KB and 512 over, and 1 is odd, so 2; 2560 gives 2 and 512 over,
    // 2 is even, so it stays 2; 1537 gives 2. Counts beyond the 32-bit range are clamped to
    // UINT32_MAX.
    uint64_t kb = bytes / 1024;
    const uint64_t rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && (kb & 1))) ++kb;
    return kb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kb);
}

// Three-way comparison for Compare_Apps: -1, 0 or 1.
int Sign(double a, double b) { return a == b ? 0 : (a < b ? -1 : 1); }

void Pause(DWORD ms, WorkContext& work) {
    // Waits for the full time; the loop checks only the clock. Pumping every pass, with 10 ms
    // sleeps, keeps messages flowing meanwhile.
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (::GetTickCount64() < end) {
        work.PumpNow();
        ::Sleep(10);
    }
}

} // namespace

// ---------------------------------------------------------------- free functions

std::wstring Apps_CommunityInternalID(const std::wstring& id) {
    // Keeps the part before the first '_' and drops every ';' and '='. Example:
    // "Foo.Bar_1.0_x64__abc" gives "Foo.Bar".
    std::wstring out;
    for (wchar_t c : UpTo(id, L'_'))
        if (c != L';' && c != L'=') out += c;
    return out;
}

bool Apps_IsUnsafeFolder(const std::wstring& relevantFolder) {
    // Matched as parts, not whole names: any folder whose upper-cased path contains one of these
    // counts.
    static const wchar_t* const kUnsafe[] = {L"MICROSOFT.STORE", L"MICROSOFT.WINDOWSSTORE", L"MICROSOFT.STOREPURCHASE",
                                             L"MICROSOFT.DESKTOPAPPINSTALLER", L"MICROSOFT.APPCONNECTOR"};
    const std::wstring upper = Text_Upper(relevantFolder);
    for (const wchar_t* part : kUnsafe)
        if (Contains(upper, part)) return true;
    return false;
}

COLORREF Apps_TileColor(const std::wstring& backgroundColor) {
    // Only "#RRGGBB", exactly seven characters, is read; named colours, longer forms and any
    // non-hex digit give the default colour.
    if (backgroundColor.size() != 7 || backgroundColor[0] != L'#') return APPS_DEFAULT_TILE_COLOR;
    unsigned value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const wchar_t c = backgroundColor[i];
        unsigned digit = 0;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        else return APPS_DEFAULT_TILE_COLOR;
        value = value * 16 + digit;
    }
    // The text lists red first, while RGB puts red in the low byte. Example: "#102030" gives value
    // 0x102030 and RGB(0x10, 0x20, 0x30).
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

bool Apps_IsValidPackageName(const std::wstring& name) {
    // From 1 to 255 characters, each a letter, digit, '.', '-', '_' or '~'. Blanks, quotes, '$'
    // and '%' are all refused, so the name can stand inside the scripts' single-quoted literals as
    // it is.
    if (name.empty() || name.size() > 255) return false;
    for (wchar_t c : name) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                        c == L'-' || c == L'_' || c == L'~';
        if (!ok) return false;
    }
    return true;
}

std::wstring Apps_PackageFamilyPart(const std::wstring& fullName) {
    // The text before the first '_', or empty when there is none. Example: "Foo.Bar_1.0_x64__abc"
    // gives "Foo.Bar".
    const size_t at = fullName.find(L'_');
    return at == std::wstring::npos ? std::wstring() : fullName.substr(0, at);
}

namespace {
void AddShowShellLines(std::vector<std::wstring>& lines) {
    // Prints the last error record with all its properties, then, in the console host only, waits
    // for a key so the window stays open and its output can be read.
    lines.insert(lines.end(), {L"$error[0]|format-list -force", L"if ($Host.Name -eq \"ConsoleHost\")", L"{",
                               L"    Write-Host \"Press any key to continue...\"",
                               L"    $Host.UI.RawUI.FlushInputBuffer()",
                               L"    $Host.UI.RawUI.ReadKey(\"NoEcho,IncludeKeyUp\") > $null", L"}"});
}
} // namespace

std::vector<std::wstring> Apps_RemovalScriptLines(const std::wstring& fullName, bool allUsers, bool deleteProvisioned,
                                                  bool showShell) {
    // An invalid name gives no lines at all.
    if (!Apps_IsValidPackageName(fullName)) return {};
    // Single-quoted: PowerShell expands nothing inside, and the name holds no quote.
    std::vector<std::wstring> lines{(allUsers ? L"Remove-AppxPackage -AllUsers '" : L"Remove-AppxPackage '") + fullName +
                                    L"'"};
    if (deleteProvisioned) {
        const std::wstring family = Apps_PackageFamilyPart(fullName);
        DebugLine(L"Apps: provisioned package " + family);
        // The provisioned removal is added only when the family part is non-empty, contains a dot
        // and is longer than 4 characters. Its -like pattern '*family*' matches every provisioned
        // package whose name contains that text.
        if (!family.empty() && Contains(family, L".") && family.size() > 4)
            lines.push_back(L"Get-AppxProvisionedPackage -Online | Where-Object {$_.PackageName -like '*" + family +
                            L"*'} | Remove-AppxProvisionedPackage -Online");
    }
    if (showShell) AddShowShellLines(lines);
    return lines;
}

// Builds the single cmd line that runs the script through PowerShell's call operator, with the
// profile skipped and the execution policy bypassed for this run.
std::vector<std::wstring> Apps_BatchLines(const std::wstring& ps1File, bool showShell) {
    std::wstring path;
    for (wchar_t c : ps1File) {
        // Doubling escapes each quote and percent sign for its parser. Example: C:\A'B%\x.ps1
        // becomes C:\A''B%%\x.ps1 in the batch line.
        if (c == L'\'') path += L"''";       // a quote inside PowerShell's single-quoted literal
        else if (c == L'%') path += L"%%";   // cmd would expand it as a variable
        else path += c;
    }
    std::vector<std::wstring> lines{L"PowerShell.exe -NoProfile -ExecutionPolicy Bypass -Command \"& '" + path + L"'\""};
    // Keeps the cmd window open after PowerShell returns.
    if (showShell) lines.push_back(L"pause");
    return lines;
}

std::vector<std::wstring> Apps_ReinstallScriptLines(bool showShell) {
    // Re-registers, from its own AppXManifest.xml, every package of all users, found or missing.
    std::vector<std::wstring> lines{
        L"Get-AppXPackage -AllUsers | Foreach {Add-AppxPackage -DisableDevelopmentMode -Register "
        L"\"$($_.InstallLocation)\\AppXManifest.xml\"}"};
    if (showShell) AddShowShellLines(lines);
    return lines;
}

bool Apps_WriteScriptFile(const std::wstring& path, const std::vector<std::wstring>& lines) {
    std::wstring text;
    // Every line, the last one included, ends with CRLF.
    for (const std::wstring& line : lines) text += line + L"\r\n";
    bool lossless = true;
    const std::string bytes = Text_ToAnsiCodePage(text, &lossless);
    // A path the code page cannot spell would name another file in the script.
    if (!lossless) return false;
    return File_WriteReplacing(path, bytes.data(), bytes.size());
}

int Compare_Apps(const TTreeData_Apps& a, const TTreeData_Apps& b, int column) {
    // Column 0: display names upper-cased and then compared by code unit; 1, 2 and 3: date, size
    // and rating as numbers; any other column treats all items as equal.
    switch (column) {
    case 0: {
        const std::wstring x = Text_Upper(a.DisplayName), y = Text_Upper(b.DisplayName);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    case 1: return Sign(a.InstallDate, b.InstallDate);
    case 2: return Sign(a.SizeKB, b.SizeKB);
    case 3: return Sign(a.Community_Rating, b.Community_Rating);
    default: return 0;
    }
}

TAppsScriptLock::TAppsScriptLock(const std::wstring& programFolder, const wchar_t* name) {
    // Opened with no sharing: while one holder keeps it, any other open of the same name fails.
    // OPEN_ALWAYS lets a file left behind be reused, and delete-on-close removes it when the
    // handle goes.
    file_ = ::CreateFileW((programFolder + L"\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

TAppsScriptLock::~TAppsScriptLock() {
    // Closing the handle also deletes the lock file, through the delete-on-close flag.
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
}

// The folder must end with "\": the search pattern and each subfolder path are appended to it
// directly. Counts and bytes are added to what the caller passes in, so a stop or a failing Step
// leaves the partial sums in place.
void Apps_CountFolder(const std::wstring& folder, uint64_t& files, uint64_t& bytes, WorkContext& work) {
    if (work.StopRequested()) return;
    std::vector<std::wstring> subfolders;
    WIN32_FIND_DATAW fd{};
    zq::unique_find find(::FindFirstFileExW((folder + L"*.*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                            nullptr, 0));
    if (!find) return;
    do {
        if (!work.Step()) return;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Names starting with '.' are skipped, "." and ".." among them; reparse points are not
            // entered.
            if (fd.cFileName[0] != L'.' && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                subfolders.push_back(fd.cFileName);
            continue;
        }
        ++files;
        bytes += (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    } while (::FindNextFileW(find.get(), &fd));
    // The search handle is closed before descending, so only one is open at any time, however deep
    // the tree.
    find.reset();
    for (const std::wstring& sub : subfolders) {
        if (work.StopRequested()) return;
        Apps_CountFolder(folder + sub + L"\\", files, bytes, work);
    }
}

// ---------------------------------------------------------------- the engine

TApps::TApps() {
    const AppSystemInfo& system = App_System();
    Places.ProgramFolder = system.ProgramFolder;
    Places.WindowsFolder = system.WindowsFolder;
    // The default runner starts the batch elevated and waits for it; a failure to start is only
    // logged, and the caller never learns of it.
    Places.RunBatch = [this](const std::wstring& batchFile, int showState) {
        std::wstring error;
        if (!Proc_RunElevatedAndWait(nullptr, batchFile, L"", showState, error))
            DebugLine(L"Apps: the removal script did not start: " + error);
    };
}

// A status line with no progress figures.
void TApps::Status(WorkContext& work, const std::wstring& text) { work.Report(0, 0, text); }

HKEY TApps::UserRoot(std::wstring& key) const {
    HKEY root = Places.UserRoot;
    // `key` is in and out: the current-user redirection may change both the root and the key path.
    if (Places.RedirectCurrentUser && root == HKEY_CURRENT_USER) Reg_RedirectCurrentUser(root, key);
    return root;
}

std::vector<std::wstring> TApps::RegisteredFullNames() const {
    std::wstring key = Places.SystemAppDataKey;
    const HKEY root = UserRoot(key);
    std::vector<std::wstring> subkeys, names;
    Reg_GetKeyNames(root, key, subkeys);
    // Each subkey's Schemas\PackageFullName names one package; subkeys without it, or with it
    // empty, give nothing.
    for (const std::wstring& sub : subkeys) {
        std::wstring name = Reg_ReadString(root, key + L"\\" + sub + L"\\Schemas", L"PackageFullName");
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

void TApps::Search(bool List_SystemApps, bool List_UserApps, bool List_EdgeExtensions, WorkContext& work) {
    std::wstring repositoryKey = Places.RepositoryKey;
    const HKEY repositoryRoot = UserRoot(repositoryKey);
    const std::wstring windowsUpper = Text_Upper(Places.WindowsFolder);

    for (const std::wstring& id : RegisteredFullNames()) {
        if (!work.Step()) break;
        const std::wstring packageKey = repositoryKey + L"\\" + id;
        // Packages with a nonzero Framework value are skipped.
        if (Reg_ReadInteger(repositoryRoot, packageKey, L"Framework") != 0) continue;
        std::wstring displayName = Reg_ReadString(repositoryRoot, packageKey, L"DisplayName");
        const std::wstring root = Reg_ReadString(repositoryRoot, packageKey, L"PackageRootFolder");
        if (displayName.empty() || root.empty()) continue;
        const std::wstring rootUpper = Text_Upper(root);
        // A package counts as a system app when its root contains the Windows folder's path (case
        // ignored); such packages are skipped unless system apps are asked for.
        if (!List_SystemApps && !windowsUpper.empty() && Contains(rootUpper, windowsUpper)) continue;
        const std::wstring manifestFile = root + L"\\AppxManifest.xml";
        if (!File_Exists(manifestFile)) continue;
        const std::unique_ptr<XmlElement> manifest = LoadXml(manifestFile);
        // The manifest must parse and its root must be Package, else the package is not listed.
        if (!manifest || manifest->Name != L"Package") continue;

        const XmlElement* application = FollowPath(manifest.get(), {L"Applications", L"Application"});
        const XmlElement* visual = FollowPath(application, {L"uap:VisualElements"});
        const XmlElement* appExtension =
            FollowPath(application, {L"Extensions", L"uap3:Extension", L"uap3:AppExtension"});
        const bool isEdge =
            appExtension && Text_Lower(appExtension->Attribute(L"Name")) == L"com.microsoft.edge.extension";
        if (isEdge && !List_EdgeExtensions) continue;
        // Non-Edge apps are dropped only when user apps are off and Edge extensions are on: with
        // both off, user apps are still listed.
        if (!List_UserApps && List_EdgeExtensions && !isEdge) continue;

        auto d = std::make_unique<TTreeData_Apps>();
        d->ID = id;
        d->RelevantFolder = root;
        if (isEdge && visual) d->FileDesc = visual->Attribute(L"Description");
        d->Logo_BackGroundColor = APPS_DEFAULT_TILE_COLOR;
        if (!FLAG_ONLY_APPCOUNT) {
            if (const XmlElement* publisher = FollowPath(manifest.get(), {L"Properties", L"PublisherDisplayName"}))
                d->FileCompany = Text_Trim(publisher->Text);
            if (const XmlElement* identity = manifest->Child(L"Identity")) d->FileVersion = identity->Attribute(L"Version");
            if (visual) {
                d->Logo_BackGroundColor = Apps_TileColor(visual->Attribute(L"BackgroundColor"));
                if (visual->HasAttribute(L"Square44x44Logo"))
                    d->Logo_FileName = root + L"\\" + visual->Attribute(L"Square44x44Logo");
            }
            // For this package the manifest's logo is replaced by assets\Logo.png, else
            // assets\StoreLogo.png, else no logo.
            if (Contains(rootUpper, L"MICROSOFT.XBOXIDENTITYPROVIDER")) {
                d->Logo_FileName.clear();
                if (File_Exists(root + L"\\assets\\Logo.png")) d->Logo_FileName = root + L"\\assets\\Logo.png";
                else if (File_Exists(root + L"\\assets\\StoreLogo.png"))
                    d->Logo_FileName = root + L"\\assets\\StoreLogo.png";
            }
            // A name starting with '@' is an indirect resource string; when it cannot be resolved,
            // the raw name stays.
            if (!displayName.empty() && displayName[0] == L'@') {
                const std::wstring resolved = ResolveIndirect(displayName);
                if (!resolved.empty()) displayName = resolved;
            }
            // Compares at most the first 12 characters, case ignored; a shorter description
            // compares its whole length against 12 and never matches.
            if (::CompareStringOrdinal(d->FileDesc.c_str(), std::min<int>(12, static_cast<int>(d->FileDesc.size())),
                                       L"ms-resource:", 12, TRUE) == CSTR_EQUAL) {
                const std::wstring rest = d->FileDesc.substr(12);
                d->FileDesc = rest;
                if (Contains(id, L"_"))
                    d->FileDesc = L"@{" + id + L"?ms-resource://" + UpTo(id, L'_') + L"/resources/" + rest + L"}";
            }
            // Unlike the display name, a description that cannot be resolved becomes empty.
            if (!d->FileDesc.empty() && d->FileDesc[0] == L'@') d->FileDesc = ResolveIndirect(d->FileDesc);
            d->InstallDate = FileDay(manifestFile);
        }
        d->DisplayName = displayName;
        d->isUnsafeToRemove = Apps_IsUnsafeFolder(root);

        if (!FLAG_DONT_CALCULATE_SIZE) {
            uint64_t total = 0;
            // Sizes are cached under the package root's path as the value name; a missing or zero
            // value means "count again".
            if (Reg_ValueExists(Places.CacheRoot, Places.CacheKey, root))
                total = static_cast<uint64_t>(Reg_ReadInt64(Places.CacheRoot, Places.CacheKey, root));
            if (total == 0) {
                uint64_t files = 0;
                Apps_CountFolder(root + L"\\", files, total, work);
                // A stopped count is partial, so it is not cached; a zero total leaves SizeKB as
                // it was.
                if (total > 0 && !work.StopRequested())
                    Reg_WriteInt64(Places.CacheRoot, Places.CacheKey, root, static_cast<int64_t>(total));
            }
            if (total > 0) d->SizeKB = BytesToKB(total);
        }
        Items.push_back(std::move(d));
    }
    Calc_Community_Stuff();
}

void TApps::Calc_Community_Stuff() {
    // No items, no rating file read.
    if (Items.empty()) return;
    TRatingDatabase ratings;
    ratings.Load(Places.ProgramFolder + L"\\" + RATING_FILE_APPS);
    for (const auto& d : Items) {
        // Ratings are reset first, so an item missing from the database shows 0 rating and 0
        // votes.
        d->Community_InternalID = Apps_CommunityInternalID(d->ID);
        d->Community_Rating = 0;
        d->Community_Votes = 0;
        if (const std::wstring* value = ratings.Find(d->Community_InternalID)) {
            const SoftwareRating r = Rating_ParseSoftwareValue(*value);
            d->Community_Rating = r.Rating;
            d->Community_Votes = r.Votes;
        }
    }
}

bool TApps::ReinstallDefaultApps(bool showShell) {
    // Held only while no other reinstall holds the same lock file.
    TAppsScriptLock lock(Places.ProgramFolder, L"temp_reinstall_apps.lock");
    if (!lock.Held()) return false;
    const std::wstring batch = Places.ProgramFolder + L"\\temp_reinstall_apps.bat";
    const std::wstring script = Places.ProgramFolder + L"\\temp_reinstall_apps.ps1";
    const bool written = Apps_WriteScriptFile(batch, Apps_BatchLines(script, showShell)) &&
                         Apps_WriteScriptFile(script, Apps_ReinstallScriptLines(showShell));
    // The batch runs only when both files were written; the result is whether they were written,
    // not whether the run succeeded.
    if (written && Places.RunBatch) {
        ScopedFsRedirectionOff nativeSystemFolder;
        Places.RunBatch(batch, showShell ? SW_SHOWNORMAL : SW_HIDE);
    }
    ::DeleteFileW(batch.c_str());
    ::DeleteFileW(script.c_str());
    return written;
}

bool TApps::UninstallThis(const std::wstring& FullPackageName, const std::wstring& PackageFolder,
                          uint64_t& FilesDeleted, uint64_t& BytesDeleted, uint64_t& /*RegKeysDeleted*/,
                          uint64_t& /*RegValuesDeleted*/, WorkContext& work) {
    // Empty input, or a name outside the package-name characters, never reaches a script.
    if (FullPackageName.empty() || PackageFolder.empty()) return false;
    // A name outside the package-name characters never reaches a script.
    if (!Apps_IsValidPackageName(FullPackageName)) {
        DebugLine(L"Apps: refused to remove a package named " + FullPackageName);
        return false;
    }
    Status(work, MESSAGE_ZQ7_DOUNINSTALL_STATUS_COUNTFILES);
    work.PumpNow();
    uint64_t files = 0, bytes = 0;
    // Counted before the removal, while the files are still there; the figures are added only when
    // the manifest is later gone.
    Apps_CountFolder(PackageFolder + L"\\", files, bytes, work);

    Status(work, MESSAGE_ZQ7_DOUNINSTALL_STATUS_REMOVEAPP);
    work.PumpNow();
    bool result = false;
    {
        // The lock's scope ends before the manifest checks, so its file is released before the
        // waiting.
        TAppsScriptLock lock(Places.ProgramFolder, L"temp_uninstall_app.lock");
        if (!lock.Held()) {
            DebugLine(L"Apps: another removal uses the script files");
            Status(work, L"");
            return false;
        }
        const std::wstring batch = Places.ProgramFolder + L"\\temp_uninstall_app.bat";
        const std::wstring script = Places.ProgramFolder + L"\\temp_uninstall_app.ps1";
        const bool written =
            Apps_WriteScriptFile(batch, Apps_BatchLines(script, FLAG_SHOW_SHELL)) &&
            Apps_WriteScriptFile(script, Apps_RemovalScriptLines(FullPackageName, FLAG_UNINSTALL_ALLUSERS,
                                                                 FLAG_DELETE_PROVISIONED, FLAG_SHOW_SHELL));
        if (written && Places.RunBatch) {
            ScopedFsRedirectionOff nativeSystemFolder;
            Places.RunBatch(batch, FLAG_SHOW_SHELL ? SW_SHOWNORMAL : SW_HIDE);
        }
        ::DeleteFileW(batch.c_str());
        ::DeleteFileW(script.c_str());
        // Unwritten scripts mean nothing ran: false, and no figures are added.
        if (!written) {
            Status(work, L"");
            return false;
        }
    }

    const std::wstring manifest = PackageFolder + L"\\AppxManifest.xml";
    bool gone = false;
    // Up to four checks, with a pause after each check that still finds the manifest.
    for (int check = 0; check < 4 && !gone; ++check) {
        gone = !File_Exists(manifest);
        if (!gone) Pause(Places.ManifestCheckDelayMs, work);
    }
    if (gone) {
        FilesDeleted += files;
        BytesDeleted += bytes;
        result = true;
    } else {
        // The folder may stay for other users while the package is gone for this one.
        result = true;
        // Success here means the full name is no longer among the registered packages; the counted
        // files are not added in this case.
        for (const std::wstring& name : RegisteredFullNames())
            if (Text_CompareOrdinalNoCase(name, FullPackageName) == 0) result = false;
    }
    Status(work, L"");
    work.PumpNow();
    return result;
}
