// Loading of the undelete engine and the callers' shared progress answer.
#include "UndeleteDLL.h"

#include "vurn_apptools2.h"

// Kind 0 gets -1 only when the abort flag is set, kinds 1 to 3 always get -1, and any other kind
// gets 0. For example, (0, true) gives -1 and (5, true) gives 0.
int32_t Undelete_ProgressAnswer(int32_t kind, bool abortRequested) {
    if (kind == UNDELETE_PROGRESS_ASKSTOP) return abortRequested ? -1 : 0;
    if (kind >= UNDELETE_PROGRESS_START && kind <= UNDELETE_PROGRESS_DONE) return -1;
    return 0;
}

bool UndeleteLibrary::Load(const std::wstring& folder) {
    // Unloading first means a second Load releases the earlier module even when this one fails.
    Unload();
    const std::wstring path = (folder.empty() ? App_System().ProgramFolder : folder) + L"\\" + UNDELETE_DLL_NAME;
    module_.reset(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module_) return false;
    entry_ = reinterpret_cast<TUndeleteDLLEntryW>(
        reinterpret_cast<void*>(::GetProcAddress(module_.get(), UNDELETE_ENTRY_NAME)));
    if (!entry_) module_.reset();
    return entry_ != nullptr;
}

const TUNDELETE_EXPORT_TABLE* UndeleteLibrary::Table() const { return entry_ ? entry_() : nullptr; }

void UndeleteLibrary::Unload() {
    entry_ = nullptr;
    module_.reset();
}
