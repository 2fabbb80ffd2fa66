// Store-app fixtures: a package folder with an AppxManifest.xml written as installed
// packages have it, its files, and the AppModel keys that register it for the user; and
// the test PowerShell.exe put into the prefix's system folder.
#pragma once

#include "test_support.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace zqtest {

// Defaults describe one x64 package with two files besides the manifest. InstallAppFixture turns
// the fields into the package folder, the manifest text and the registry values, so a test changes
// only the field it cares about.
struct AppFixture {
    std::wstring Name = L"Contoso.Weather";
    std::wstring Version = L"1.2.3.0";
    std::wstring Arch = L"x64";
    std::wstring PublisherId = L"8wekyb3d8bbwe";
    std::wstring DisplayName = L"Weather";
    std::wstring Publisher = L"Contoso Ltd.";
    std::wstring Color = L"#0078D7";
    std::wstring Logo = L"Assets\\Square44x44Logo.png";
    // When true, the manifest's Application gains a uap3 windows.appExtension named
    // com.microsoft.edge.extension that carries DisplayName again.
    bool Edge = false;
    std::wstring Description = L"Weather";
    // Written as a REG_DWORD "Framework" value under the repository entry only when zero or more,
    // so the default leaves the value absent.
    int Framework = -1;  // -1: no value
    // Relative path and size in bytes of each file besides the manifest.
    std::vector<std::pair<std::wstring, size_t>> Files{{L"Assets\\Square44x44Logo.png", 3000}, {L"Weather.exe", 9000}};
    // Written instead of the manifest when set.
    std::string ManifestOverride;
    // Set false to leave PackageRootFolder out of the repository entry, so the folder cannot be
    // found from there.
    bool WriteRootFolderValue = true;

    // With the defaults this gives Contoso.Weather_8wekyb3d8bbwe, the SystemAppData subkey name.
    std::wstring FamilyName() const { return Name + L"_" + PublisherId; }
    std::wstring FullName() const { return Name + L"_" + Version + L"_" + Arch + L"__" + PublisherId; }
};

// The first WideCharToMultiByte call, given no buffer, returns the byte count, and the second
// fills a string of exactly that size. Empty input returns early because a zero length would make
// the call fail.
inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Escapes only &, < and ", which is enough for element text and double-quoted attributes. The
// characters > and ' pass through unchanged.
inline std::wstring XmlText(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'&') out += L"&amp;";
        else if (c == L'<') out += L"&lt;";
        else if (c == L'"') out += L"&quot;";
        else out += c;
    }
    return out;
}

// The manifest as the store installs it (foundation and uap namespaces, uap3 for an
// app extension).
inline std::string AppManifestXml(const AppFixture& source) {
    // Works on a copy so the caller's fixture stays unescaped. Name, Version, Arch, Logo and Color
    // are inserted as given.
    AppFixture f = source;
    for (std::wstring* text : {&f.DisplayName, &f.Publisher, &f.Description}) *text = XmlText(*text);
    std::wstring x =
        L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        L"<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\" "
        L"xmlns:uap=\"http://schemas.microsoft.com/appx/manifest/uap/windows10\" "
        L"xmlns:uap3=\"http://schemas.microsoft.com/appx/manifest/uap/windows10/3\" IgnorableNamespaces=\"uap uap3\">\r\n"
        L"  <Identity Name=\"" + f.Name + L"\" Publisher=\"CN=Contoso, O=Contoso Ltd., C=US\" Version=\"" + f.Version +
        L"\" ProcessorArchitecture=\"" + f.Arch + L"\" />\r\n"
        L"  <Properties>\r\n    <DisplayName>" + f.DisplayName + L"</DisplayName>\r\n"
        L"    <PublisherDisplayName>" + f.Publisher + L"</PublisherDisplayName>\r\n"
        L"    <Logo>Assets\\StoreLogo.png</Logo>\r\n  </Properties>\r\n"
        L"  <Dependencies>\r\n    <TargetDeviceFamily Name=\"Windows.Universal\" MinVersion=\"10.0.10240.0\" "
        L"MaxVersionTested=\"10.0.19041.0\" />\r\n  </Dependencies>\r\n"
        L"  <Resources>\r\n    <Resource Language=\"EN-US\" />\r\n  </Resources>\r\n"
        L"  <Applications>\r\n    <Application Id=\"App\" Executable=\"" + f.Name + L".exe\" EntryPoint=\"" + f.Name +
        L".App\">\r\n      <uap:VisualElements DisplayName=\"" + f.DisplayName + L"\" Square150x150Logo=\"Assets\\Square150x150Logo.png\" ";
    // An empty Logo drops the Square44x44Logo attribute entirely instead of writing an empty one.
    if (!f.Logo.empty()) x += L"Square44x44Logo=\"" + f.Logo + L"\" ";
    x += L"Description=\"" + f.Description + L"\" BackgroundColor=\"" + f.Color + L"\">\r\n"
         L"        <uap:DefaultTile Wide310x150Logo=\"Assets\\Wide310x150Logo.png\" />\r\n"
         L"      </uap:VisualElements>\r\n";
    if (f.Edge)
        x += L"      <Extensions>\r\n        <uap3:Extension Category=\"windows.appExtension\">\r\n"
             L"          <uap3:AppExtension Name=\"com.microsoft.edge.extension\" Id=\"EdgeExtension\" "
             L"PublicFolder=\"Extension\" DisplayName=\"" + f.DisplayName + L"\">\r\n"
             L"            <uap3:Properties>\r\n              <Capabilities>\r\n"
             L"                <Capability Name=\"browserStorage\" />\r\n              </Capabilities>\r\n"
             L"            </uap3:Properties>\r\n          </uap3:AppExtension>\r\n"
             L"        </uap3:Extension>\r\n      </Extensions>\r\n";
    x += L"    </Application>\r\n  </Applications>\r\n"
         L"  <Capabilities>\r\n    <Capability Name=\"internetClient\" />\r\n  </Capabilities>\r\n</Package>\r\n";
    // The declaration says utf-8, so the wide text is converted before it is written byte for
    // byte.
    return Utf8(x);
}

// The search starts at index 3 to step over a drive root such as "C:\". Each ancestor is then
// created in turn, and errors such as an existing folder are ignored.
inline void CreateFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
}

// RegSetKeyValueW creates the key when it is missing. The size counts the terminating null, e.g.
// "x64" takes 8 bytes.
inline void SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ::RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Installs the package below `parent` (folder parent\FullName) and registers it under the
// two keys; returns the package root folder.
inline std::wstring InstallAppFixture(const AppFixture& f, const std::wstring& parent, HKEY root,
                                      const std::wstring& systemAppDataKey, const std::wstring& repositoryKey) {
    const std::wstring folder = parent + L"\\" + f.FullName();
    CreateFolders(folder);
    // A set ManifestOverride is written verbatim, which allows broken or unusual manifests.
    write_file(folder + L"\\AppxManifest.xml", f.ManifestOverride.empty() ? AppManifestXml(f) : f.ManifestOverride);
    for (const auto& [rel, size] : f.Files) {
        const std::wstring path = folder + L"\\" + rel;
        // Creates each file's own parent folder, so nested relative paths such as Assets\... work.
        CreateFolders(path.substr(0, path.find_last_of(L'\\')));
        // Each file's content is its size in bytes of 'x'.
        write_file(path, std::string(size, 'x'));
    }
    // The family key's Schemas subkey maps the family name to the full name through
    // PackageFullName.
    SetString(root, systemAppDataKey + L"\\" + f.FamilyName() + L"\\Schemas", L"PackageFullName", f.FullName());
    const std::wstring package = repositoryKey + L"\\" + f.FullName();
    SetString(root, package, L"DisplayName", f.DisplayName);
    if (f.WriteRootFolderValue) SetString(root, package, L"PackageRootFolder", folder);
    if (f.Framework >= 0) {
        const DWORD v = static_cast<DWORD>(f.Framework);
        ::RegSetKeyValueW(root, package.c_str(), L"Framework", REG_DWORD, &v, sizeof(v));
    }
    // The folder is returned whether or not PackageRootFolder was written.
    return folder;
}

// The test PowerShell.exe in the prefix's system folder, run instead of Wine's own, and the
// file it records into (ZQ_POWERSHELL_RECORD) while the object lives.
class PowerShellStandIn {
public:
    // Copies zq_powershell.exe from the test folder over the prefix's PowerShell.exe. It then sets
    // Wine's DllOverrides entry for powershell.exe to native so the copied file runs, and puts the
    // record path into this process's environment, which child processes inherit.
    explicit PowerShellStandIn(const std::wstring& recordFile) : record_(recordFile) {
        wchar_t system[MAX_PATH] = {};
        ::GetSystemDirectoryW(system, MAX_PATH);
        target_ = std::wstring(system) + L"\\PowerShell.exe";
        // A failed copy leaves this false, and the override and variable are still set.
        installed_ = ::CopyFileW((test_dir() + L"\\zq_powershell.exe").c_str(), target_.c_str(), FALSE) != FALSE;
        // sizeof includes the terminating null, as REG_SZ data should.
        const wchar_t native[] = L"native";
        ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"powershell.exe", REG_SZ, native,
                          sizeof(native));
        ::SetEnvironmentVariableW(L"ZQ_POWERSHELL_RECORD", record_.c_str());
    }
    // Only the variable is cleared; the copied executable and the override stay in place.
    ~PowerShellStandIn() { ::SetEnvironmentVariableW(L"ZQ_POWERSHELL_RECORD", nullptr); }
    // Not copyable, because each copy's destructor would clear the one shared environment
    // variable.
    PowerShellStandIn(const PowerShellStandIn&) = delete;
    PowerShellStandIn& operator=(const PowerShellStandIn&) = delete;
    bool Installed() const { return installed_; }
    // What the stand-in recorded (UTF-8 lines), empty when it never ran.
    std::string Recorded() const {
        std::string text;
        HANDLE h = ::CreateFileW(record_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return text;
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(h, buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
        ::CloseHandle(h);
        return text;
    }

private:
    std::wstring record_;
    std::wstring target_;
    bool installed_ = false;
};

} // namespace zqtest
