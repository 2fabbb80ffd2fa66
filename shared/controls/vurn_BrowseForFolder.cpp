// Folder dialog through SHBrowseForFolder; the start folder is selected once the dialog
// reports that it is ready.
#include "vurn_BrowseForFolder.h"

#include "ui_com.h"

#include <shlobj.h>

#include <memory>

namespace zq::ui {

namespace {

// The dialog runs modally on the calling thread; the callback reads the start folder here.
thread_local std::wstring t_startFolder;

struct PidlDeleter {
    void operator()(ITEMIDLIST* p) const { ::CoTaskMemFree(p); }
};

} // namespace

int CALLBACK Folder_BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM) {
    if (msg == BFFM_INITIALIZED && !t_startFolder.empty())
        ::SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(t_startFolder.c_str()));
    return 0;
}

std::wstring Folder_BrowseDialog(const std::wstring& Title, const std::wstring& StartFolder, HWND OwnerWindow) {
    ComScope com;
    t_startFolder = StartFolder;
    BROWSEINFOW bi{};
    bi.hwndOwner = OwnerWindow;
    bi.lpszTitle = Title.c_str();
    bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
    bi.lpfn = Folder_BrowseCallback;
    std::unique_ptr<ITEMIDLIST, PidlDeleter> pidl(::SHBrowseForFolderW(&bi));
    if (!pidl) return {};
    wchar_t path[MAX_PATH + 1] = {};
    if (!::SHGetPathFromIDListW(pidl.get(), path)) return {};
    return path;
}

} // namespace zq::ui
