// The autostart engine (see the header).
#include "nogui_AutostartManager.h"

#include "Backup_Registry.h"
#include "file_security.h"
#include "win_com.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_Utils.h"
#include "vurn_VersionInfo.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <vector>

namespace {

// Read visits all four names under every registry place, each with its "not active" subkey, so
// each place gives eight keys. Add_Entry writes only under the first name, "Run".
constexpr const wchar_t* RUN_KEY_NAMES[] = {L"Run", L"RunOnce", L"RunServices", L"RunServicesOnce"};
// Name of the subkey below a Run key that holds entries switched off by moving them; ApplyRegistry
// compares a key's last component with it, ignoring case.
constexpr wchar_t NOT_ACTIVE[] = L"not active";
constexpr wchar_t CURRENT_VERSION[] = L"Microsoft\\Windows\\CurrentVersion";
// Default puts this below SOFTWARE for the machine and below Software for the user; the machine's
// 32-bit switches use the same path with "32" appended.
constexpr wchar_t APPROVED_RUN[] = L"Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// StartupApproved values the system itself writes are 12 bytes; anything outside this range
// is not one of its switches.
constexpr size_t APPROVED_MIN = 2;
constexpr size_t APPROVED_MAX = 99;
// AutoStart_ApprovedSwitchedOff counts any first byte other than APPROVED_ON as off; ApplyRegistry
// writes APPROVED_OFF when it switches an entry off.
constexpr BYTE APPROVED_ON = 2;
constexpr BYTE APPROVED_OFF = 3;
// Length of a switch that ApplyRegistry creates where none exists: every byte is zero except the
// first.
constexpr size_t APPROVED_NEW_SIZE = 12;

// Compares exactly, case included; Read uppercases both sides before calling it.
bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// A command moved or edited keeps an expandable type, so its variables still expand at
// logon; every other type becomes plain text.
bool write_command(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& command,
                   RegView view, DWORD oldType) {
    return oldType == REG_EXPAND_SZ ? Reg_WriteExpandString(root, key, name, command, view)
                                    : Reg_WriteString(root, key, name, command, view);
}

// When the value's info cannot be read the answer is REG_SZ, so write_command then writes plain
// text.
DWORD value_type(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    DWORD size = 0, type = REG_SZ;
    return Reg_GetValueInfo(root, key, name, size, type, view) ? type : REG_SZ;
}

// The StartupApproved value when it is one of the system's switches.
bool read_approved(HKEY root, const std::wstring& key, const std::wstring& name, std::vector<BYTE>& value) {
    DWORD type = 0;
    // Cleared first, so a false return leaves the vector empty. True needs REG_BINARY and a length
    // from APPROVED_MIN to APPROVED_MAX: a 12-byte binary value passes, while a 1-byte one or a
    // string does not.
    value.clear();
    if (!Reg_ReadRaw(root, key, name, type, value)) return false;
    return type == REG_BINARY && value.size() >= APPROVED_MIN && value.size() <= APPROVED_MAX;
}

// The shortcut's bytes as the shell link object writes them.
bool shortcut_bytes(IShellLinkW* link, std::vector<BYTE>& bytes) {
    zq::com_ptr<IPersistStream> persist;
    zq::com_ptr<IStream> stream;
    // Serialises the link into a memory stream. After Save the stream position sits at its end, so
    // a zero seek from the current position reports the byte count.
    if (FAILED(link->QueryInterface(IID_IPersistStream, persist.put_void())) ||
        FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put())) || FAILED(persist->Save(stream.get(), TRUE)))
        return false;
    ULARGE_INTEGER size{};
    // Streams above 16 MiB are refused, which also keeps the size within the ULONG passed to Read.
    if (FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size)) || size.QuadPart > 16u * 1024 * 1024) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    ULONG read = 0;
    // Rewinds before reading. An empty stream succeeds with read still 0, and a short read fails
    // the whole call.
    return SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)) &&
           (bytes.empty() || SUCCEEDED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read))) &&
           read == bytes.size();
}

// Loads the existing shortcut, changes only its path, serialises it again with shortcut_bytes and
// puts the result in place of the file. It returns false at the first step that fails.
bool write_shortcut_target(const std::wstring& linkFile, const std::wstring& target) {
    std::wstring folderPath, name;
    if (!Path_SplitLocal(linkFile, folderPath, name)) return false;
    zq::ComScope com;
    zq::com_ptr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
        return false;
    zq::com_ptr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return false;
    if (FAILED(file->Load(linkFile.c_str(), STGM_READ))) return false;
    if (FAILED(link->SetPath(target.c_str()))) return false;
    std::vector<BYTE> bytes;
    if (!shortcut_bytes(link.get(), bytes)) return false;
    // Startup folders lie in profiles: written beside the shortcut and moved over it through
    // its folder held from the drive's root, so a failed write leaves the shortcut as it was
    // and no link on the way leads the write elsewhere.
    const auto folder = ConfinedFolder::FromDriveRoot(folderPath);
    if (!folder) return false;
    // For "App.lnk" the bytes go first to "App.lnk.new".
    const std::wstring freshName = name + L".new";
    zq::unique_file fresh = folder->NewFile(freshName, GENERIC_WRITE | DELETE, 0);
    // When NewFile fails, the fresh name is removed and creation is tried once more; if the
    // removal or the retry fails, nothing is written.
    if (!fresh && folder->RemoveFile(freshName)) fresh = folder->NewFile(freshName, GENERIC_WRITE | DELETE, 0);
    if (!fresh) return false;
    DWORD written = 0;
    if (!::WriteFile(fresh.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(fresh.get()) || !folder->MoveInto(fresh.get(), name, true)) {
        File_DeleteOpen(fresh.get());
        return false;
    }
    return true;
}

} // namespace

// Builds the registry places in the order Read visits them: machine native, machine 32-bit, user
// native, user 32-bit. The 32-bit ones exist only on 64-bit Windows, so a 32-bit system gets two
// places and a 64-bit one gets four.
AutoStartPlaces AutoStartPlaces::Default() {
    const AppSystemInfo& system = App_System();
    AutoStartPlaces places;
    const std::wstring machineBase = std::wstring(L"SOFTWARE\\") + CURRENT_VERSION;
    places.Registry.push_back({AUTOSTART_MACHINE, HKEY_LOCAL_MACHINE, machineBase, RegView::Default, false});
    // The 32-bit keys by their Wow6432Node path in the native view: a backup then names the
    // key that the native "reg import" of a restore puts the values back into.
    if (system.Is64BitWindows)
        places.Registry.push_back({AUTOSTART_MACHINE, HKEY_LOCAL_MACHINE,
                                   std::wstring(L"SOFTWARE\\Wow6432Node\\") + CURRENT_VERSION, RegView::Default, true});
    // The user's keys are shared between the views; the 32-bit ones are a key of their own.
    const auto user_place = [](const std::wstring& path, bool is32) {
        HKEY root = HKEY_CURRENT_USER;
        std::wstring key = path;
        // Every HKEY_CURRENT_USER path here, the user's approved key included, goes through
        // Reg_RedirectCurrentUser, which may hand back a different root and key.
        Reg_RedirectCurrentUser(root, key);
        return AutoStartRegistryPlace{AUTOSTART_USER, root, key, RegView::Default, is32};
    };
    places.Registry.push_back(user_place(std::wstring(L"Software\\") + CURRENT_VERSION, false));
    if (system.Is64BitWindows)
        places.Registry.push_back(user_place(std::wstring(L"Software\\Wow6432Node\\") + CURRENT_VERSION, true));

    places.MachineApprovedRoot = HKEY_LOCAL_MACHINE;
    places.MachineApprovedKey = std::wstring(L"SOFTWARE\\") + APPROVED_RUN;
    // With the default paths this is "...StartupApproved\Run32". ApprovedKeyOf picks it for
    // machine entries whose place is 32-bit.
    places.MachineApprovedKey32 = places.MachineApprovedKey + L"32";
    places.UserApprovedRoot = HKEY_CURRENT_USER;
    places.UserApprovedKey = std::wstring(L"Software\\") + APPROVED_RUN;
    Reg_RedirectCurrentUser(places.UserApprovedRoot, places.UserApprovedKey);

    // Either folder may come back empty; Read then skips that folder together with its not-active
    // folder.
    places.CommonStartupFolder = Os_SpecialFolderPath(nullptr, CSIDL_COMMON_STARTUP);
    places.UserStartupFolder = Os_SpecialFolderPath(nullptr, CSIDL_STARTUP);
    places.ProgramFolder = system.ProgramFolder;
    places.BackupFolder = system.ProgramFolder + L"\\Backups";
    // Unchecked shortcuts are moved into these folders. ApplyShortcut later recognises them only
    // by the last folder name: "not active1" for common shortcuts and "not active2" for the
    // user's.
    places.NotActiveCommonFolder = places.BackupFolder + L"\\ST\\not active1";
    places.NotActiveUserFolder = places.BackupFolder + L"\\ST\\not active2";
    places.ExceptionsRoot = HKEY_LOCAL_MACHINE;
    // Set_Exception writes upper-case display names as values under this key, and Read_Details
    // checks for them there.
    places.ExceptionsKey = std::wstring(OPTIONS_KEY) + L"\\ST_Exceptions";
    places.Windows10 = system.IsWin10;
    return places;
}

// Works on a copy that is upper case, trimmed and environment-expanded. Lines containing
// RUNDLL32.EXE go to Path_FileFromRundllCommandLine instead of the exe parser, and the result is
// upper case too.
std::wstring AutoStart_FullPathOf(const std::wstring& commandLine) {
    std::wstring text = Text_Upper(Text_Trim(commandLine));
    Env_ExpandInPlace(text);
    const std::wstring file = text.find(L"RUNDLL32.EXE") == std::wstring::npos ? Path_ExeFromCommandLine(text)
                                                                                : Path_FileFromRundllCommandLine(text);
    return Text_Upper(Text_Trim(file));
}

// Off needs a length within range and a first byte other than APPROVED_ON. A 12-byte value
// starting with 3 is off, one starting with 2 is on, and a 1-byte value is never off.
bool AutoStart_ApprovedSwitchedOff(const std::vector<BYTE>& value) {
    return value.size() >= APPROVED_MIN && value.size() <= APPROVED_MAX && value[0] != APPROVED_ON;
}

bool AutoStart_ReadShortcutTarget(const std::wstring& linkFile, std::wstring& target) {
    // Cleared first, so every failure path returns false with an empty target.
    target.clear();
    zq::ComScope com;
    zq::com_ptr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
        return false;
    zq::com_ptr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return false;
    if (FAILED(file->Load(linkFile.c_str(), STGM_READ))) return false;
    // Targets may be longer than MAX_PATH on newer systems; the interface takes no size query.
    std::wstring buffer(32768, L'\0');
    // Only S_OK counts; any other success code from GetPath also fails the read.
    if (link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0) != S_OK) return false;
    // Copying through c_str stops at the first null, which drops the unused tail of the buffer.
    target = buffer.c_str();
    return true;
}

TAutoStartManager::TAutoStartManager() : TAutoStartManager(AutoStartPlaces::Default()) {}

TAutoStartManager::TAutoStartManager(AutoStartPlaces places) : Places(std::move(places)) {}

// Rebuilds Nodes from scratch: each startup folder with its not-active folder, then every registry
// place's Run key names with their "not active" subkeys. Active places give checked nodes.
// Own-entry marks are set only after all Read_Details calls, because Read_Details resets
// isOwnEntry. Then the list is sorted and its size returned.
int TAutoStartManager::Read(WorkContext& work) {
    Nodes.clear();
    if (!Places.CommonStartupFolder.empty()) {
        ReadFolder(Places.CommonStartupFolder, AUTOSTART_COMMON_STARTUP, true, work);
        ReadFolder(Places.NotActiveCommonFolder, AUTOSTART_COMMON_STARTUP, false, work);
    }
    if (!Places.UserStartupFolder.empty()) {
        ReadFolder(Places.UserStartupFolder, AUTOSTART_USER_STARTUP, true, work);
        ReadFolder(Places.NotActiveUserFolder, AUTOSTART_USER_STARTUP, false, work);
    }
    for (const AutoStartRegistryPlace& place : Places.Registry)
        for (const wchar_t* name : RUN_KEY_NAMES) {
            const std::wstring key = place.Base + L"\\" + name;
            ReadKey(place, key, true, work);
            ReadKey(place, key + L"\\" + NOT_ACTIVE, false, work);
        }

    // With the separator, so that "C:\PROG" does not claim "C:\PROGRAMS\...".
    const std::wstring own = Text_Upper(Places.ProgramFolder) + L"\\";
    for (const auto& node : Nodes) {
        std::wstring command = Text_Upper(node->Data.CommandLine);
        // Drops one leading quote so quoted commands match too: "C:\PROG\X.EXE" in quotes, once
        // uppercased and stripped, starts with C:\PROG\.
        if (!command.empty() && command[0] == L'"') command.erase(0, 1);
        // With an empty ProgramFolder nothing counts as own, because the prefix would be only a
        // backslash.
        node->Data.isOwnEntry = !Places.ProgramFolder.empty() && starts_with(command, own);
    }
    Sort();
    return static_cast<int>(Nodes.size());
}

// Each *.lnk found becomes one node, checked when the folder is an active one. A target that
// cannot be read leaves CommandLine empty. Read_Details then shortens the full link path held in
// DisplayName.
void TAutoStartManager::ReadFolder(const std::wstring& folder, int32_t sourceType, bool active, WorkContext& work) {
    if (folder.empty()) return;
    std::vector<std::wstring> links;
    Folder_FindFiles(folder, L"*.lnk", links);
    for (const std::wstring& link : links) {
        // Each entry reads its program's version block: the page stays responsive meanwhile.
        if (!work.Step()) return;
        auto node = std::make_unique<AutoStartNode>();
        node->Checked = active;
        TTreeData_AutoStart& data = node->Data;
        data.SourceType = sourceType;
        AutoStart_ReadShortcutTarget(link, data.CommandLine);
        data.DisplayName = link;
        data.RootKey = HKEY_LOCAL_MACHINE;
        data.LinkFile = link;
        Read_Details(data);
        Nodes.push_back(std::move(node));
    }
}

void TAutoStartManager::ReadKey(const AutoStartRegistryPlace& place, const std::wstring& key, bool active,
                                WorkContext& work) {
    std::vector<std::wstring> names;
    // When the value names cannot be read, the key adds no nodes.
    if (!Reg_GetValueNames(place.Root, key, names, place.View)) return;
    for (const std::wstring& name : names) {
        if (!work.Step()) return;
        auto node = std::make_unique<AutoStartNode>();
        node->Checked = active;
        TTreeData_AutoStart& data = node->Data;
        data.SourceType = place.SourceType;
        data.DisplayName = name;
        data.Value = name;
        data.CommandLine = Reg_ReadString(place.Root, key, name, place.View);
        data.RootKey = place.Root;
        data.Key = key;
        data.View = place.View;
        data.Is32Bit = place.Is32Bit;
        Read_Details(data);
        // Only on Windows 10, and only for entries in a Run key itself, is the switch consulted:
        // entries in "not active" are unchecked already, and a switch whose first byte is not
        // APPROVED_ON unchecks an active entry.
        if (Places.Windows10 && active) {
            HKEY approvedRoot = nullptr;
            std::wstring approvedKey;
            ApprovedKeyOf(data, approvedRoot, approvedKey);
            std::vector<BYTE> approved;
            if (read_approved(approvedRoot, approvedKey, name, approved) && AutoStart_ApprovedSwitchedOff(approved))
                node->Checked = false;
        }
        Nodes.push_back(std::move(node));
    }
}

// Recomputes everything derived from DisplayName and CommandLine, which is why it runs again after
// a command changes.
void TAutoStartManager::Read_Details(TTreeData_AutoStart& data) const {
    if (!data.LinkFile.empty()) {
        std::wstring name = data.DisplayName;
        // For shortcuts the name is cut to the file name up to its first dot:
        // "C:\Startup\My.App.lnk" becomes "My".
        if (const size_t slash = name.find_last_of(L'\\'); slash != std::wstring::npos) name.erase(0, slash + 1);
        if (const size_t dot = name.find(L'.'); dot != std::wstring::npos) name.resize(dot);
        data.DisplayName = name;
    }
    data.FileDesc.clear();
    data.FileCompany.clear();
    data.FullPath = AutoStart_FullPathOf(data.CommandLine);
    if (!data.FullPath.empty()) {
        // A "?" first means the version block's text did not survive its code page.
        const auto version_text = [&](const wchar_t* key) {
            std::wstring value;
            File_GetVersionInfoString(data.FullPath, key, value);
            return !value.empty() && value[0] == L'?' ? std::wstring() : value;
        };
        data.FileDesc = version_text(L"FileDescription");
        data.FileCompany = version_text(L"CompanyName");
    }
    // No resolved path means FileExists is false without any disk check.
    data.FileExists = !data.FullPath.empty() && File_Exists(data.FullPath);
    data.isOwnEntry = false;
    // Exceptions match by upper-case display name, so a shortcut and a registry value that show
    // the same name share one exception.
    data.isException = !Places.ExceptionsKey.empty() &&
                       Reg_ValueExists(Places.ExceptionsRoot, Places.ExceptionsKey, Text_Upper(data.DisplayName));
}

// User entries use the single user key whatever their view. Every other source type goes to the
// machine keys, split by Is32Bit.
void TAutoStartManager::ApprovedKeyOf(const TTreeData_AutoStart& data, HKEY& root, std::wstring& key) const {
    if (data.SourceType == AUTOSTART_USER) {
        root = Places.UserApprovedRoot;
        key = Places.UserApprovedKey;
    } else {
        // Windows keeps the switches of the machine's 32-bit entries in a key of their own.
        root = Places.MachineApprovedRoot;
        key = data.Is32Bit ? Places.MachineApprovedKey32 : Places.MachineApprovedKey;
    }
}

// One backup session serves the manager from its first change on. A session that fails Described
// is dropped, so the next change tries again, and ApplyRegistry, Add_Entry and Change_CommandLine
// change nothing when this returns false.
bool TAutoStartManager::StartOrContinueBackup() {
    if (Backup) return true;
    auto session = std::make_unique<TRegistryBackupSession>(Places.BackupFolder, L"ST", L"ST_CHANGED");
    if (!session->Described()) return false;
    Backup = std::move(session);
    return true;
}

bool TAutoStartManager::Apply_CheckState(AutoStartNode* node) {
    if (!node) return false;
    // A shortcut path takes precedence over a key; a node with neither reports failure.
    if (!node->Data.LinkFile.empty()) return ApplyShortcut(*node);
    if (!node->Data.Key.empty()) return ApplyRegistry(*node);
    return false;
}

// Unchecking moves the link into the matching not-active folder and creates that folder if it is
// missing. Checking moves it back only from a folder named exactly "not active1" or "not active2",
// so a link elsewhere is left as it is. On success LinkFile follows the file.
bool TAutoStartManager::ApplyShortcut(AutoStartNode& node) {
    TTreeData_AutoStart& data = node.Data;
    const std::wstring folder = Path_FolderOf(data.LinkFile);
    // Takes whatever follows the folder and one separator as the file name.
    const std::wstring fileName = data.LinkFile.substr(folder.size() + 1);
    std::wstring targetFolder;
    if (!node.Checked) {
        targetFolder = data.SourceType == AUTOSTART_COMMON_STARTUP ? Places.NotActiveCommonFolder : Places.NotActiveUserFolder;
        if (targetFolder.empty()) return false;
        if (!Folder_Exists(targetFolder)) ::SHCreateDirectoryExW(nullptr, targetFolder.c_str(), nullptr);
    } else {
        const std::wstring folderName = Path_FileNameOf(folder);
        if (folderName == L"not active1") targetFolder = Places.CommonStartupFolder;
        else if (folderName == L"not active2") targetFolder = Places.UserStartupFolder;
        else return true;  // already in a Startup folder
        if (targetFolder.empty()) return false;
    }
    // A case-insensitive match with the target folder means there is nothing to move.
    if (Text_CompareOrdinalNoCase(folder, targetFolder) == 0) return true;
    const std::wstring target = targetFolder + L"\\" + fileName;
    if (!File_ShellMove(data.LinkFile, target)) return false;
    data.LinkFile = target;
    return true;
}

bool TAutoStartManager::ApplyRegistry(AutoStartNode& node) {
    TTreeData_AutoStart& data = node.Data;
    HKEY approvedRoot = nullptr;
    std::wstring approvedKey;
    ApprovedKeyOf(data, approvedRoot, approvedKey);
    const bool win10 = Places.Windows10;
    // True for "...\Run\not active" and for "...\Run\NOT ACTIVE", false for "...\Run".
    const bool inNotActiveKey = Text_CompareOrdinalNoCase(Path_FileNameOf(data.Key), NOT_ACTIVE) == 0;

    // Before Windows 10 the value moves between its Run key and the "not active" subkey; a
    // value of the same name already there is overwritten, so it is backed up like the one
    // that moves. A namesake in the other key is an entry of its own and is left alone
    // otherwise: on Windows 10 nothing but the switch changes.
    // On Windows 10 an entry that an older system or version left in "not active" is not
    // reached by any switch: switching it on moves it back into its Run key as well.
    std::wstring moveTo;
    // The cases: a checked entry in "not active" moves up on any system. Before Windows 10, an
    // unchecked entry in its Run key moves down and every other case is already right. On Windows
    // 10, an unchecked entry in "not active" is left alone, and an entry in its Run key only has
    // its switch flipped.
    if (node.Checked && inNotActiveKey) moveTo = Path_FolderOf(data.Key);
    else if (!win10 && !node.Checked && !inNotActiveKey) moveTo = data.Key + L"\\" + NOT_ACTIVE;
    else if (!win10 || (!node.Checked && inNotActiveKey)) return true;  // already where the box says

    // Nothing is changed that the backup does not hold.
    if (!StartOrContinueBackup()) return false;
    bool saved = true;
    if (!moveTo.empty()) {
        // Destination first, then source, so a namesake about to be overwritten and the value
        // about to leave are both in the backup before either key changes.
        saved = Backup->SaveValue(data.RootKey, moveTo, data.Value, data.View) &&
                Backup->SaveValue(data.RootKey, data.Key, data.Value, data.View);
    }
    // On Windows 10 the switch value is backed up as well, since the code below may write it.
    if (saved && win10) saved = Backup->SaveValue(approvedRoot, approvedKey, data.Value);
    // Flush runs even when a save failed.
    Backup->Flush();
    if (!saved) return false;

    if (!moveTo.empty()) {
        // The type is read from the source before it is deleted, so an expandable command stays
        // expandable in its new key.
        const DWORD type = value_type(data.RootKey, data.Key, data.Value, data.View);
        if (!write_command(data.RootKey, moveTo, data.Value, data.CommandLine, data.View, type)) return false;
        // Written before the source is deleted: if the delete fails, the value sits in both keys,
        // false is returned and data.Key still names the source.
        if (!Reg_DeleteValue(data.RootKey, data.Key, data.Value, data.View)) return false;
        data.Key = moveTo;
    }
    if (win10) {
        std::vector<BYTE> approved;
        const bool hasApproved = read_approved(approvedRoot, approvedKey, data.Value, approved);
        // Switching off keeps an existing switch's bytes and sets only the first one to
        // APPROVED_OFF. A value of that name that is no switch, because of its type or length, is
        // left alone and the call fails. With no value at all, a fresh 12-byte switch is created.
        if (!node.Checked) {
            if (hasApproved) {
                approved[0] = APPROVED_OFF;
                return Reg_WriteBinary(approvedRoot, approvedKey, data.Value, approved);
            }
            if (Reg_ValueExists(approvedRoot, approvedKey, data.Value)) return false;  // not a switch of the system's
            std::vector<BYTE> fresh(APPROVED_NEW_SIZE, 0);
            fresh[0] = APPROVED_OFF;
            return Reg_WriteBinary(approvedRoot, approvedKey, data.Value, fresh);
        }
        // A missing switch means on.
        if (!hasApproved) return true;
        approved[0] = APPROVED_ON;
        return Reg_WriteBinary(approvedRoot, approvedKey, data.Value, approved);
    }
    return true;
}

// Names are stored upper case with the value 1; Read_Details checks only that the value exists.
bool TAutoStartManager::Set_Exception(const AutoStartNode& node, bool exception) {
    if (Places.ExceptionsKey.empty()) return false;
    const std::wstring name = Text_Upper(node.Data.DisplayName);
    return exception ? Reg_WriteInteger(Places.ExceptionsRoot, Places.ExceptionsKey, name, 1)
                     : Reg_DeleteValue(Places.ExceptionsRoot, Places.ExceptionsKey, name);
}

// Uses the first native place of the wanted source type and returns from it. With Default's places
// that is the machine or the user Run key, and the result is false only when no such place exists.
bool TAutoStartManager::Add_Entry(const std::wstring& name, const std::wstring& command, bool allUsers) {
    const int32_t wanted = allUsers ? AUTOSTART_MACHINE : AUTOSTART_USER;
    // The native view's keys: the 32-bit ones are for programs that put themselves there.
    for (const AutoStartRegistryPlace& place : Places.Registry) {
        if (place.SourceType != wanted || place.Is32Bit) continue;
        const std::wstring run = place.Base + L"\\" + RUN_KEY_NAMES[0];
        // A value of that name may be there already; without one the backup's line takes the
        // new entry away again.
        if (!StartOrContinueBackup()) return false;
        const bool saved = Backup->SaveValue(place.Root, run, name, place.View);
        Backup->Flush();
        return saved && Reg_WriteString(place.Root, run, name, command, place.View);
    }
    return false;
}

// Returns how many entries are confirmed gone. Registry values are backed up first and are skipped
// when that fails; link files get no backup. Null pointers are ignored, and every selected node
// leaves Nodes whatever happened to its entry.
int TAutoStartManager::Delete_Selected(const std::vector<AutoStartNode*>& selected) {
    int deleted = 0;
    bool backedUp = false;
    for (AutoStartNode* node : selected) {
        if (!node) continue;
        TTreeData_AutoStart& data = node->Data;
        if (!data.Key.empty()) {
            if (!StartOrContinueBackup() || !Backup->SaveValue(data.RootKey, data.Key, data.Value, data.View)) continue;
            backedUp = true;
            if (Reg_DeleteValue(data.RootKey, data.Key, data.Value, data.View)) ++deleted;
        } else if (!data.LinkFile.empty()) {
            // Startup folders lie in profiles: the link file goes through a walk that holds
            // every folder from the drive's root down, and reaches the shell only from a
            // folder of administrators.
            if (FLAG_RECYCLE_LINKFILES) File_RecycleBelow(data.LinkFile, Path_FolderOf(data.LinkFile), false);
            else File_DeleteConfined(data.LinkFile);
            // A link counts as deleted only if the file is no longer there after the recycle or
            // delete.
            if (!File_Exists(data.LinkFile)) ++deleted;
        }
    }
    // One flush covers every value saved in the loop.
    if (backedUp) Backup->Flush();
    std::erase_if(Nodes, [&](const std::unique_ptr<AutoStartNode>& node) {
        return std::find(selected.begin(), selected.end(), node.get()) != selected.end();
    });
    return deleted;
}

// Shortcuts get their new target without a backup; registry values are backed up first and keep
// their type. Only after the write succeeds does the node take the new command and refresh its
// details through Read_Details.
bool TAutoStartManager::Change_CommandLine(AutoStartNode* node, const std::wstring& newCommand) {
    if (!node) return false;
    TTreeData_AutoStart& data = node->Data;
    bool changed = false;
    if (!data.LinkFile.empty()) {
        changed = write_shortcut_target(data.LinkFile, newCommand);
    } else if (!data.Key.empty()) {
        if (!StartOrContinueBackup()) return false;
        const bool saved = Backup->SaveValue(data.RootKey, data.Key, data.Value, data.View);
        Backup->Flush();
        if (!saved) return false;
        changed = write_command(data.RootKey, data.Key, data.Value, newCommand, data.View,
                                value_type(data.RootKey, data.Key, data.Value, data.View));
    }
    if (!changed) return false;
    data.CommandLine = newCommand;
    Read_Details(data);
    return true;
}

// A checked entry that is neither own nor an exception, rated 1.5 with 3 votes, is unneeded; with
// 2 votes, or rated 1.7, it is not.
bool TAutoStartManager::is_Unneeded(const AutoStartNode& node) {
    const TTreeData_AutoStart& data = node.Data;
    return node.Checked && !data.isOwnEntry && !data.isException && data.Community_Rating <= 1.6f &&
           data.Community_Votes > 2;
}

// Text columns compare upper-cased copies, so case does not affect order. Column 2 orders by
// rating, then by votes. Any other column makes all nodes equal.
int TAutoStartManager::CompareNodes(const TTreeData_AutoStart& a, const TTreeData_AutoStart& b, int column) {
    const auto three_way = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case 0: return three_way(Text_Upper(a.DisplayName), Text_Upper(b.DisplayName));
    case 1: return three_way(Text_Upper(a.FileDesc), Text_Upper(b.FileDesc));
    case 2:
        if (const int byRating = three_way(a.Community_Rating, b.Community_Rating)) return byRating;
        return three_way(a.Community_Votes, b.Community_Votes);
    default: return 0;
    }
}

// A second click on the ascending column makes it descending. Any other click, including one on a
// descending column, sorts that column ascending.
void TAutoStartManager::HeaderClick(int clickedColumn) {
    if (clickedColumn == SortColumn && SortDirection == zq::ui::TSortDirection::sdAscending) {
        SortDirection = zq::ui::TSortDirection::sdDescending;
    } else {
        SortColumn = clickedColumn;
        SortDirection = zq::ui::TSortDirection::sdAscending;
    }
    Sort();
}

void TAutoStartManager::Sort() {
    const bool descending = SortDirection == zq::ui::TSortDirection::sdDescending;
    // The comparison is flipped rather than the result reversed, so with stable_sort, nodes that
    // compare equal keep their earlier relative order in both directions.
    std::stable_sort(Nodes.begin(), Nodes.end(), [&](const auto& a, const auto& b) {
        const int order = CompareNodes(a->Data, b->Data, SortColumn);
        return descending ? order > 0 : order < 0;
    });
}
