// The registry-undo file of a recorded process. The value lines and the journal come from
// the backup writer, so an undo file and a registry backup restore a value in the same exact
// form, and both keep each save a single append however large the file has grown.
#include "undo_reg.h"

#include "nogui_RawLogEvaluation.h"

#include "Backup_Registry.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_REG.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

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

// The undo files this process saves into, by their upper-case names. The listener saves and
// folds at a process's end, the evaluation and the program's end fold what is left; the
// one lock also keeps each file's blocks in the order of their sequence numbers.
struct OpenUndoFiles {
    std::mutex Lock;
    std::map<std::wstring, std::unique_ptr<TRegBlockJournal>> Journals;
};

OpenUndoFiles& Open() {
    static OpenUndoFiles open;
    return open;
}

using JournalIterator = std::map<std::wstring, std::unique_ptr<TRegBlockJournal>>::iterator;

// Under the lock. Its blocks go into the file; when that fails they stay in the journal,
// which is let go all the same, so that whoever folds next finds them there.
bool EndJournal(OpenUndoFiles& open, JournalIterator it) {
    const bool folded = it->second->Fold();
    const bool released = it->second->Release();
    open.Journals.erase(it);
    return folded && released;
}

// Under the lock: the journal that takes the file's next block, or null.
TRegBlockJournal* JournalOf(OpenUndoFiles& open, const std::wstring& undoFile) {
    const std::wstring id = Text_Upper(undoFile);
    if (const auto it = open.Journals.find(id); it != open.Journals.end()) {
        if (!it->second->Broken()) return it->second.get();
        // A write failed and ended that journal: its blocks go in, and a new one starts.
        if (!EndJournal(open, it)) return nullptr;
    }
    // One that a killed logger left holds older blocks: they go in first, so that the new
    // journal's blocks come out newest.
    if (!Backup_FoldJournal(undoFile)) return nullptr;
    return open.Journals.emplace(id, std::make_unique<TRegBlockJournal>(undoFile)).first->second.get();
}

// Saves one block; `save` gets the block's sequence line, drawn under the lock so that the
// file's numbers rise in the order of its blocks.
template <class Save>
bool SaveBlock(const std::wstring& undoFile, Save&& save) {
    if (undoFile.empty()) return false;
    OpenUndoFiles& open = Open();
    std::lock_guard guard(open.Lock);
    TRegBlockJournal* journal = JournalOf(open, undoFile);
    return journal && save(*journal, UndoReg_SequenceLine(UndoReg_NextSequence()));
}

std::vector<BYTE> Utf16Bytes(const std::wstring& text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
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
    return SaveBlock(undoFile, [&block](TRegBlockJournal& journal, const std::wstring&) {
        return journal.Put(Utf16Bytes(block), TRegBlockJournal::Kind::Text);
    });
}

bool SaveValueState(const std::wstring& undoFile, const std::wstring& kernelKey, const std::wstring& valueName) {
    if (undoFile.empty()) return false;
    HKEY root = nullptr;
    std::wstring path;
    if (!Undo_KernelKeyToRoot(kernelKey, root, path)) return false;
    // The backup writer's value block is exactly the undo block. Each block carries the
    // logger's sequence number, so that the evaluation can join the blocks of all processes
    // of a setup newest first.
    return SaveBlock(undoFile, [&](TRegBlockJournal& journal, const std::wstring& sequenceLine) {
        return journal.SaveValue(root, path, valueName, RegView::Default, sequenceLine);
    });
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
    return SaveBlock(undoFile, [&deletion](TRegBlockJournal& journal, const std::wstring& sequenceLine) {
        return journal.Put(Utf16Bytes(sequenceLine + *deletion + L"\r\n"), TRegBlockJournal::Kind::Key);
    });
}

bool UndoReg_EndRecording(const std::wstring& undoFile) {
    if (undoFile.empty()) return false;
    OpenUndoFiles& open = Open();
    std::lock_guard guard(open.Lock);
    bool ok = true;
    if (const auto it = open.Journals.find(Text_Upper(undoFile)); it != open.Journals.end()) ok = EndJournal(open, it);
    return Backup_FoldJournal(undoFile) && ok;
}

void UndoReg_EndRecordingsBelow(const std::wstring& folder) {
    std::wstring prefix = Text_Upper(folder);
    while (!prefix.empty() && prefix.back() == L'\\') prefix.pop_back();
    if (prefix.empty()) return;
    prefix += L'\\';
    OpenUndoFiles& open = Open();
    std::lock_guard guard(open.Lock);
    for (auto it = open.Journals.lower_bound(prefix); it != open.Journals.end() && it->first.starts_with(prefix);)
        EndJournal(open, it++);
}
