// The registry-undo file of a recorded process. The value lines come from the backup
// writer, so an undo file and a registry backup restore a value in the same exact form.
#include "undo_reg.h"

#include "nogui_RawLogEvaluation.h"

#include "Backup_Registry.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_REG.h"

#include <array>

namespace {

constexpr wchar_t KERNEL_PREFIX[] = L"\\REGISTRY\\";

// Written by the system itself while any program runs; without their leading "\" they
// also serve the test of new keys, whose names are looked at below "\REGISTRY\".
constexpr std::array<const wchar_t*, 7> UNRECORDED_KEYS = {
    L"\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\SHELL FOLDERS",
    L"\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\INTERNET SETTINGS\\CACHE\\PATHS",
    L"\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\INTERNET SETTINGS\\ZONEMAP",
    L"\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\MOUNTPOINTS",
    L"\\SOFTWARE\\MICROSOFT\\WINDOWS\\SHELLNOROAM\\MUICACHE",
    L"\\SOFTWARE\\MICROSOFT\\DIRECTDRAW\\MOSTRECENTAPPLICATION",
    L"\\SYSTEM\\CURRENTCONTROLSET\\CONTROL",
};

// The kernel reports the current control set under its numbered name (ControlSet001).
bool IsNumberedControlSet(const std::wstring& upper) {
    return Text_Contains(upper, L"SYSTEM\\CONTROLSET") && Text_Contains(upper, L"\\CONTROL\\");
}

} // namespace

bool Undo_KernelKeyToRoot(const std::wstring& kernelKey, HKEY& root, std::wstring& path) {
    const std::wstring upper = Text_Upper(kernelKey);
    const std::wstring prefix = KERNEL_PREFIX;
    if (upper.compare(0, prefix.size(), prefix) != 0) return false;
    struct Root {
        const wchar_t* name;
        HKEY key;
    };
    static const Root roots[] = {
        {L"MACHINE\\", HKEY_LOCAL_MACHINE}, {L"USER\\", HKEY_USERS}, {L"CLASSES\\", HKEY_CLASSES_ROOT}};
    for (const auto& r : roots) {
        const std::wstring head = prefix + r.name;
        if (upper.compare(0, head.size(), head) != 0) continue;
        std::wstring rest = kernelKey.substr(head.size());
        while (!rest.empty() && rest.front() == L'\\') rest.erase(0, 1);
        while (!rest.empty() && rest.back() == L'\\') rest.pop_back();
        if (rest.empty()) return false;
        root = r.key;
        path = std::move(rest);
        return true;
    }
    return false;
}

bool Undo_IsUnrecordedValueKey(const std::wstring& kernelKey) {
    const std::wstring upper = Text_Upper(kernelKey);
    for (const wchar_t* key : UNRECORDED_KEYS)
        if (Text_Contains(upper, key)) return true;
    return Text_Contains(upper, L"\\SYSTEM\\CONTROLSET") && Text_Contains(upper, L"\\CONTROL\\");
}

bool WriteUndoRegFile(const std::wstring& block, const std::wstring& undoFile) {
    if (undoFile.empty()) return false;
    return Backup_AppendRegText(block, undoFile);
}

bool SaveValueState(const std::wstring& undoFile, const std::wstring& kernelKey, const std::wstring& valueName) {
    if (undoFile.empty()) return false;
    HKEY root = nullptr;
    std::wstring path;
    if (!Undo_KernelKeyToRoot(kernelKey, root, path)) return false;
    // The backup writer's value block is exactly the undo block; its counters are not read
    // by the logger, which writes no backups.
    // Each block carries the logger's sequence number, so that the evaluation can join the
    // blocks of all processes of a setup newest first.
    return Backup_SaveRegistryValue(root, path, valueName, undoFile, RegView::Default,
                                    UndoReg_SequenceLine(UndoReg_NextSequence()));
}

bool SaveKeyCreation(const std::wstring& undoFile, const std::wstring& kernelKey) {
    if (undoFile.empty()) return false;
    const std::wstring upper = Text_Upper(kernelKey);
    const std::wstring prefix = KERNEL_PREFIX;
    if (upper.compare(0, prefix.size(), prefix) != 0) return false;
    const std::wstring below = upper.substr(prefix.size());
    for (const wchar_t* key : UNRECORDED_KEYS)
        if (Text_Contains(below, key + 1)) return false;
    if (IsNumberedControlSet(below)) return false;
    HKEY root = nullptr;
    std::wstring path;
    if (!Undo_KernelKeyToRoot(kernelKey, root, path)) return false;
    const auto deletion = RegScript_KeyLine(Reg_RootKeyName(root) + L"\\" + path, true);
    if (!deletion || Reg_KeyExists(root, path, RegView::Default)) return false;
    return WriteUndoRegFile(UndoReg_SequenceLine(UndoReg_NextSequence()) + *deletion + L"\r\n", undoFile);
}
