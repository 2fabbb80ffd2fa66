// The install page: hands dropped or chosen setup files to the logger program. While the
// page exists it also listens for drops on the main window, through a subclass that
// lives exactly as long as the page.
#include "Form_ZQ7_Install.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_layout.h"
#include "ui_com.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

using namespace zq::ui;

namespace {

// Windows drops this message from lower-integrity senders unless it is admitted, so
// AllowDropsFromLowerIntegrity adds it to the filter alongside WM_DROPFILES.
constexpr UINT kCopyGlobalData = 0x0049;  // WM_COPYGLOBALDATA: carries the drop's data across the filter
// The picture number passed to Stripe().CopyToPicture for the invitation's 64-pixel image.
constexpr int kDropImage = 73;
constexpr SIZE kInstallPageSize{640, 440};
// The invitation to drop or choose a setup, in the page's middle.
constexpr SIZE kInvitationSize{360, 180};

// The first call only asks for the needed size; a size of 0 means the query failed, and any
// failure gives an empty buffer that callers treat as unknown.
std::vector<BYTE> token_info(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buf(size);
    if (!::GetTokenInformation(token, kind, buf.data(), size, &size)) return {};
    return buf;
}

// A dropped name of any length: DragQueryFileW tells the length first.
std::wstring dropped_name(HDROP drop, UINT index) {
    // For a name of 12 characters the buffer holds 13 for the terminator, and the resize to the
    // copied count drops it; a failed second call gives 0 and so an empty name, which the caller
    // skips.
    UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
    if (length == 0) return {};
    std::wstring name(length + 1, L'\0');
    UINT got = ::DragQueryFileW(drop, index, name.data(), length + 1);
    name.resize(got);
    return name;
}

// A path that does not exist counts as no folder, so it is still handed to the logger.
bool is_folder(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// For "C:\Setups\a.exe" this gives "C:\Setups\"; a name without a backslash gives an empty string,
// which open_dialog takes as no start folder.
std::wstring folder_with_backslash(const std::wstring& file) {
    size_t slash = file.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash + 1);
}

// The system's open dialog with several files allowed; empty when cancelled.
std::vector<std::wstring> open_dialog(HWND owner, const std::wstring& startFolder) {
    // COM is held for the whole life of the dialog and its items.
    ComScope com;
    com_ptr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  dialog.put_void())))
        return {};
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCESHOWHIDDEN |
                       FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM);
    const COMDLG_FILTERSPEC filter[] = {{L"Installable files", L"*.EXE;*.MSI"}};
    dialog->SetFileTypes(1, filter);
    if (!startFolder.empty()) {
        com_ptr<IShellItem> folder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem, folder.put_void())))
            dialog->SetFolder(folder.get());
    }
    // Cancel and errors both return something other than S_OK, so the caller gets an empty list
    // either way.
    if (dialog->Show(owner) != S_OK) return {};
    com_ptr<IShellItemArray> items;
    if (FAILED(dialog->GetResults(items.put()))) return {};
    DWORD count = 0;
    items->GetCount(&count);
    std::vector<std::wstring> files;
    for (DWORD i = 0; i < count; ++i) {
        com_ptr<IShellItem> item;
        // Items whose file system path cannot be read are skipped, so the list may hold fewer
        // names than the selection.
        if (FAILED(items->GetItemAt(i, item.put()))) continue;
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
            files.emplace_back(path);
            ::CoTaskMemFree(path);
        }
    }
    return files;
}

} // namespace

// Every failure (token, buffer, SID) answers false, which leaves dropped files started without a
// question.
bool Process_RunsAboveMediumIntegrity() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    zq::unique_handle token(raw);
    std::vector<BYTE> buf = token_info(token.get(), TokenIntegrityLevel);
    if (buf.size() < sizeof(TOKEN_MANDATORY_LABEL)) return false;
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buf.data())->Label.Sid;
    if (!sid || !::IsValidSid(sid) || *::GetSidSubAuthorityCount(sid) == 0) return false;
    // The integrity level is the SID's last sub-authority; a high or system level lies above the
    // medium level and gives true.
    DWORD level = *::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1);
    return level > SECURITY_MANDATORY_MEDIUM_RID;
}

bool AllowDropsFromLowerIntegrity() {
    // Systems before major version 6 have no message filter, and the function is looked up by name
    // because it may not be exported.
    if (App_System().MajorVersion < 6) return false;
    using Filter = BOOL(WINAPI*)(UINT, DWORD);
    auto change = reinterpret_cast<Filter>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilter")));
    if (!change) return false;
    const DWORD add = 1;  // MSGFLT_ADD
    bool copyData = change(kCopyGlobalData, add) != FALSE;
    bool drop = change(WM_DROPFILES, add) != FALSE;
    // True only when both messages were admitted: a drop from a lower level needs both.
    return copyData && drop;
}

TForm_ZQ7Install::TForm_ZQ7Install(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_ZQ7Install";
    SetColor(clWhite);
    SetBounds(0, 0, kInstallPageSize.cx, kInstallPageSize.cy);
    // The logger is expected next to the program; each setup file is passed to it as a quoted
    // argument.
    LoggerProgram = App_System().ProgramFolder + L"\\ZQ7Log.exe";
    // The picker can be replaced, for tests, by any function with the same signature.
    PickSetupFiles = open_dialog;

    HTMLabel1 = &Make<THTMLabel>();
    HTMLabel1->Name = L"HTMLabel1";
    HTMLabel1->Tag = 1;
    HTMLabel1->SetParent(this);
    HTMLabel1->SetAlign(TAlign::alTop);
    HTMLabel1->AlignWithMargins = true;
    HTMLabel1->Margins = RECT{16, 24, 16, 8};
    HTMLabel1->AutoSizing = true;
    HTMLabel1->FontRef().Height = -16;
    HTMLabel1->SetHeight(40);
    HTMLabel1->SetHTMLText({L"<P align=\"center\">Wir protokollieren Ihre Installation, damit sie später ohne "
                            L"Rückstände deinstalliert werden kann.</P>"});

    Panel_Unten = &Make<TPanel>();
    Panel_Unten->Name = L"Panel_Unten";
    Panel_Unten->SetParent(this);
    Panel_Unten->SetAlign(TAlign::alBottom);
    Panel_Unten->SetHeight(41);
    Panel_Unten->SetColor(clWhite);

    // The invitation in the page's middle (placed there by the layout): the picture, the text
    // and the browse button under one another.
    constexpr int nothingWidth = kInvitationSize.cx, browseWidth = 120;
    Panel_NothingDoneYet =
        &MakeControl<TPanel>(*this, *this, L"Panel_NothingDoneYet", 0, 0, kInvitationSize.cx, kInvitationSize.cy);
    Panel_NothingDoneYet->SetColor(clWhite);
    TBox column = TBox::Column(*this, *Panel_NothingDoneYet, 0, 8, 8);
    Image_NothingDoneYet = &column.Add<TImage>(L"Image_NothingDoneYet", nothingWidth, 64);
    Image_NothingDoneYet->Center = true;
    column.Skip(4);
    HTMLabel_InstallPanel = &column.Add<THTMLabel>(L"HTMLabel_InstallPanel", nothingWidth, 40, true);
    HTMLabel_InstallPanel->FontRef().Height = -13;
    HTMLabel_InstallPanel->SetHTMLText({L"<P align=\"center\">Installationsdatei hierher ziehen<br>oder</P>"});

    VurnButton_Options =
        &column.CentreAcross(nothingWidth).Add<TVurnButton>(L"VurnButton_Options", browseWidth, 29, true);
    VurnButton_Options->AutoWidth = false;
    VurnButton_Options->TabStop = true;
    VurnButton_Options->SetCaption(L"Durchsuchen");
    VurnButton_Options->OnClick = [this](Component*) { BrowseForSetups(); };

    // Hidden: its caption only holds the translatable question, with %1 filled by the list of
    // dropped files.
    Label_AskDroppedFiles = &Make<TLabel>();
    Label_AskDroppedFiles->Name = L"Label_AskDroppedFiles";
    Label_AskDroppedFiles->Tag = 1;
    Label_AskDroppedFiles->SetParent(this);
    Label_AskDroppedFiles->SetVisible(false);
    Label_AskDroppedFiles->SetCaption(
        L"Diese Dateien wurden aus einem Programm ohne Administratorrechte hierher gezogen. Sollen sie mit "
        L"Administratorrechten installiert und protokolliert werden?<br><br>%1");

    Label_LoggerNotStarted = &Make<TLabel>();
    Label_LoggerNotStarted->Name = L"Label_LoggerNotStarted";
    Label_LoggerNotStarted->Tag = 1;
    Label_LoggerNotStarted->SetParent(this);
    Label_LoggerNotStarted->SetVisible(false);
    Label_LoggerNotStarted->SetCaption(L"Das Protokollierungsprogramm konnte nicht gestartet werden.<br>%1");

    // Translation runs before any caption is read, so the question and error texts come in the
    // interface language.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Skin_ApplyButtonsInPanel(*Panel_NothingDoneYet);
    TPicture picture;
    if (Stripe().CopyToPicture(64, picture, kDropImage, false, 1.0f)) Image_NothingDoneYet->SetPicture(picture);

    // Opened once per page; harmless to repeat, and the program never closes it again.
    AskBeforeStartingDroppedFiles = AllowDropsFromLowerIntegrity() && Process_RunsAboveMediumIntegrity();
    // AskBeforeStartingDroppedFiles is set only when lower-integrity drops can reach an elevated
    // process, since only then may the files come from a program without administrator rights.
    CentreDropPanel();
}

// The subclass points at this page, so it has to go before the page does, or the main window would
// call into a destroyed object.
TForm_ZQ7Install::~TForm_ZQ7Install() { UnhookMainWindow(); }

void TForm_ZQ7Install::HandleCreated() {
    TModuleForm::HandleCreated();
    ::DragAcceptFiles(HandleIfCreated(), TRUE);
    HookMainWindow();
}

void TForm_ZQ7Install::HookMainWindow() {
    HWND own = HandleIfCreated();
    HWND root = own ? ::GetAncestor(own, GA_ROOT) : nullptr;
    // A page shown on its own has no main window to listen on.
    if (!root || root == own || mainWindow_) return;
    // On failure mainWindow_ stays null, so UnhookMainWindow later has nothing to undo.
    if (!::SetWindowSubclass(root, MainWindowHook, hook_id(), reinterpret_cast<DWORD_PTR>(this))) return;
    mainWindow_ = root;
    ::DragAcceptFiles(mainWindow_, TRUE);
}

void TForm_ZQ7Install::UnhookMainWindow() {
    if (!mainWindow_) return;
    ::DragAcceptFiles(mainWindow_, FALSE);
    ::RemoveWindowSubclass(mainWindow_, MainWindowHook, hook_id());
    mainWindow_ = nullptr;
}

LRESULT CALLBACK TForm_ZQ7Install::MainWindowHook(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                                  DWORD_PTR self) {
    // The page's self pointer comes back as the subclass data given to SetWindowSubclass.
    if (msg == WM_DROPFILES) reinterpret_cast<TForm_ZQ7Install*>(self)->FilesDropped(reinterpret_cast<HDROP>(wp));
    // The main window then handles the message as it always did.
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

bool TForm_ZQ7Install::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Drops on the page itself are answered here and not passed on.
    if (msg == WM_DROPFILES) {
        FilesDropped(reinterpret_cast<HDROP>(wp));
        result = 0;
        return true;
    }
    return TModuleForm::HandleMessage(msg, wp, lp, result);
}

void TForm_ZQ7Install::BoundsChanged() {
    TModuleForm::BoundsChanged();
    // The invitation is re-centred on every size change of the page.
    CentreDropPanel();
}

void TForm_ZQ7Install::CentreDropPanel() {
    // The guard covers calls made before the constructor has built the panel.
    if (!Panel_NothingDoneYet) return;
    PlaceCentred(*Panel_NothingDoneYet, {0, 0, Width(), Height()}, kInvitationSize);
    Panel_NothingDoneYet->BringToFront();
}

void TForm_ZQ7Install::FilesDropped(HDROP drop) {
    std::vector<std::wstring> setups;
    // An index of 0xFFFFFFFF makes DragQueryFileW return the count of dropped names.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name = dropped_name(drop, i);
        // Folders and unreadable names are left out; only files go to the logger.
        if (!name.empty() && !is_folder(name)) setups.push_back(std::move(name));
    }
    ::DragFinish(drop);
    if (setups.empty()) return;
    if (AskBeforeStartingDroppedFiles) {
        std::wstring list;
        for (const auto& file : setups) list += (list.empty() ? L"" : L"<br>") + Text_HtmlEscape(file);
        // Names are HTML-escaped and joined with line breaks; any answer other than 6 cancels the
        // whole drop, not single files.
        if (Host().AskYesOrNo(Msg_Format(Label_AskDroppedFiles->Caption(), {list}), 7) != 6) return;
    }
    // One logger is started per file, in drop order.
    for (const auto& file : setups) StartLogger(file);
}

void TForm_ZQ7Install::BrowseForSetups() {
    HWND owner = mainWindow_ ? mainWindow_ : HandleIfCreated();
    const std::vector<std::wstring> files = PickSetupFiles ? PickSetupFiles(owner, lastFolder_) : std::vector<std::wstring>{};
    if (files.empty()) return;
    // The folder of the first chosen file becomes the start folder of the next browse.
    lastFolder_ = folder_with_backslash(files.front());
    for (const auto& file : files) StartLogger(file);
}

void TForm_ZQ7Install::StartLogger(const std::wstring& setupFile) {
    HWND owner = mainWindow_ ? mainWindow_ : HandleIfCreated();
    std::wstring errorText;
    // Nothing is shown when the start succeeded, and also when it failed without an error text.
    if (Proc_ShellOpen(owner, LoggerProgram, L"\"" + setupFile + L"\"", errorText) || errorText.empty()) return;
    Host().Show_Error(Msg_Format(Label_LoggerNotStarted->Caption(), {Text_HtmlEscape(Text_Trim(errorText))}));
}

// A static registration that ties this page type to MODULE_INSTALL.
const TModulePageRegistration<TForm_ZQ7Install> installRegistration(MODULE_INSTALL);
