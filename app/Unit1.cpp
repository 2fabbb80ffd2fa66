// The main window, its navigation, the switcher thread and the outermost message loop.
#include "Unit1.h"

#include "FormAbout.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "global.h"
#include "stripeskins.h"
#include "ui_filedialogs.h"
#include "ui_gdi.h"
#include "ui_sync.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include <algorithm>
#include <thread>
#include <utility>

using namespace zq::ui;

// Set by FormCloseQuery and CompleteClose, cleared by the main window's constructor; atomic, so
// any thread can read it without a lock.
std::atomic<bool> g_ApplicationClosing{false};

// Created on the first call and kept until the program ends; a function-local static is
// initialised once even if two threads call together. Callers test Loaded() before using it,
// except InfoMenuClick, which is only reached through items built while it was loaded.
QrvNetLibrary& QrvNet() {
    static QrvNetLibrary library;
    return library;
}

// The one reference to the main window for inter-process messages; the main window clears it when
// it closes or is destroyed.
MainIpcWindowRef& MainIpcRef() {
    static MainIpcWindowRef ref;
    return ref;
}

namespace {

// Colour of main entries that are not chosen and of every sub-entry label.
constexpr COLORREF kNaviFontNormal = RGB(0xE0, 0xE0, 0xE0);
// The chosen entry's colour, $EFAD00 as the class library writes colours (blue first).
constexpr COLORREF kNaviFontChosen = RGB(0x00, 0xAD, 0xEF);
// Sent with WM_SYSCOMMAND after ReleaseCapture, so the system's own move or bottom-right sizing
// loop runs although the window has no caption or frame.
constexpr UINT SC_MOVE_BY_CAPTION = 61458;
constexpr UINT SC_SIZE_BOTTOMRIGHT = 61448;
// Least client size while a resizeable page is shown: ChangeModule_Real grows the window to it and
// WM_GETMINMAXINFO stops dragging below it. It equals the fixed size of other pages.
constexpr int kMinResizeableWidth = 1050;
constexpr int kMinResizeableHeight = 700;
// Posted to itself: the caption buttons' tips follow the window state.
constexpr UINT WM_UPDATE_HEADER_TIPS = WM_APP + 0x7A1;


// Keeps ASCII characters and turns every other UTF-16 unit into '_', one char per wchar_t: L"Über"
// gives "_ber". Help keywords pass through it before ShowHelpTopic.
std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out.push_back(static_cast<char>(c < 128 ? c : '_'));
    return out;
}

// An icon of the internet library as a picture of the menu's image list.
Bitmap32 PictureOfIcon(HICON icon, int size) {
    // Declaration order matters: SelectedObject is destroyed first and puts the old bitmap back
    // into the DC before the bitmap and the DC are freed.
    WindowDC screen(nullptr);
    zq::unique_hdc dc(::CreateCompatibleDC(screen.get()));
    zq::unique_hgdiobj bmp(::CreateCompatibleBitmap(screen.get(), size, size));
    SelectedObject selected(dc.get(), bmp.get());
    RECT r{0, 0, size, size};
    ::FillRect(dc.get(), &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::DrawIconEx(dc.get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // Pixels the icon leaves transparent come out white, from the fill drawn before it.
    return Bitmap32::FromDC(dc.get(), 0, 0, size, size);
}

} // namespace

// ---------------------------------------------------------------- navigation tables

namespace {

// An entry whose page is not part of the build shows the fallback page, not an empty panel.
const TFormClass* PageClassOf(const std::wstring& code) {
    // Null only when neither the code's page nor the fallback page is registered; the callers then
    // request no switch.
    if (const TFormClass* cls = Module_Pages().Find(code)) return cls;
    return Module_Pages().Find(MODULE_NOT_AVAILABLE);
}

} // namespace

// Index i is navigation entry i + 1 (Label_BreadNavi_Big[i + 1]); OpenModule, NavigationCaption
// and SubEntriesOf rely on that offset. The third field is the help keyword; the start entry's is
// empty, so choosing it keeps the keyword of the last page.
const std::array<TNavEntry, 7>& Nav_MainEntries() {
    static const std::array<TNavEntry, 7> entries{{
        {L"Label_BreadNavi_Big1", MODULE_START, L""},
        {L"Label_BreadNavi_Big2", MODULE_UNINSTALL, L"uninstall"},
        {L"Label_BreadNavi_Big3", MODULE_INSTALL, L"install"},
        {L"Label_BreadNavi_Big4", MODULE_APPS, L"apps"},
        {L"Label_BreadNavi_Big5", MODULE_TOOLBARS, L"toolbars"},
        {L"Label_BreadNavi_Big6", MODULE_SNAPSHOTS, L"snapshots"},
        {L"Label_BreadNavi_Big7", MODULE_TOOLS, L"tools"},
    }};
    return entries;
}

// Index i matches Label_BreadNavi_Tools[i] and NavToolsClick(i): the first member is the label's
// name set in CreateNavigationColumn, the second the module the entry opens.
const std::array<std::pair<const wchar_t*, const wchar_t*>, 8>& Nav_ToolsEntries() {
    static const std::array<std::pair<const wchar_t*, const wchar_t*>, 8> entries{{
        {L"Label_BreadNavi_Tools_DC", MODULE_DC},
        {L"Label_BreadNavi_Tools_RC", MODULE_RC},
        {L"Label_BreadNavi_Tools_IC", MODULE_IC},
        {L"Label_BreadNavi_Tools_ST", MODULE_ST},
        {L"Label_BreadNavi_Tools_SM", MODULE_SM},
        {L"Label_BreadNavi_Tools_UNDELETE", MODULE_UNDELETER},
        {L"Label_BreadNavi_Tools_FA", MODULE_FA},
        {L"Label_BreadNavi_Tools_Backups", MODULE_BACKUPS},
    }};
    return entries;
}

// Tops and heights of the column for the chosen entry (0 for none, 1 to 7); a sub-entry top left
// at zero means its label stays hidden. Without win8 the Apps entry is hidden and the entries
// below move up 48 pixels. Example, entry 7 with win8: tops 80, 128, 176, 224, 272, 320, 368, tool
// sub-entries from 400 to 624 in steps of 32, marker at 368 with height 32.
TNavLayout Nav_ComputeLayout(int entry, bool win8) {
    TNavLayout l;
    l.BigVisible.fill(true);
    l.BigHeight.fill(48);
    // Sub-entries begin 32 pixels below their entry's top: the open entry's row ends there.
    if (entry == 2 || entry == 5 || entry == 7) l.BigHeight[static_cast<std::size_t>(entry)] = 32;
    l.BigVisible[0] = false;
    l.BigTop[1] = 80;
    l.BigTop[2] = 128;
    int y = 176;
    // The programs entry's six sub-entries begin at 160, just under its own 32-pixel row at 128,
    // and push the entries below from 176 to 368.
    if (entry == 2) {
        for (int i = 1; i <= 6; ++i) l.UninstallTop[static_cast<std::size_t>(i)] = 160 + 32 * (i - 1);
        y = 368;
    }
    l.BigTop[3] = y;
    int z = y + 48;
    // Apps sits between Install and the add-ons entry only with win8; otherwise its top stays
    // unset and it is hidden.
    if (win8) {
        l.BigTop[4] = z;
        z = y + 96;
    } else {
        l.BigVisible[4] = false;
    }
    l.BigTop[5] = z;
    // Example without win8 (y = 176): the add-ons entry at 224, its sub-entries from 256 to 416,
    // Snapshots at 464.
    if (entry == 5) {
        for (int i = 1; i <= 6; ++i) l.ToolbarsTop[static_cast<std::size_t>(i)] = z + 32 * i;
        z += 240;
    } else {
        z += 48;
    }
    l.BigTop[6] = z;
    l.BigTop[7] = z + 48;
    // Tools sub-entries start 80 below Snapshots' top, which is 32 below the Tools row at z + 48.
    if (entry == 7)
        for (int i = 0; i < 8; ++i) l.ToolsTop[static_cast<std::size_t>(i)] = z + 80 + 32 * i;
    // Only entries 1 to 7 get a marker; for 0 the marker fields keep their default values.
    if (entry >= 1 && entry <= 7) {
        l.MarkerTop = l.BigTop[static_cast<std::size_t>(entry)];
        l.MarkerHeight = l.BigHeight[static_cast<std::size_t>(entry)];
    }
    return l;
}

// ---------------------------------------------------------------- switcher thread

void TMainMenuSwitcherThread::Start(TForm_BM7* mainForm, HWND syncWindow) {
    // Stops any earlier thread first, so at most one ticks for this object; the flags are cleared
    // so no request from before the restart is carried out.
    StopAndJoin();
    syncWindow_ = syncWindow;
    flag_ShowMainMenuNow = false;
    flag_ChangeModuleNow = false;
    terminated_ = false;
    MainForm = mainForm;
    // MainForm is stored before the thread starts, so the first tick already sees it.
    thread_.reset(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
}

void TMainMenuSwitcherThread::StopAndJoin() {
    // Set before the wait so the loop in Execute, and any synchronised call still queued, see it
    // and end.
    terminated_ = true;
    if (!thread_) return;
    HANDLE h = thread_.get();
    // The tick may be waiting in a synchronised call to this very thread: serve sent
    // messages while waiting (the call sees the termination and does nothing).
    while (::MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG m;
        ::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    // The handle is closed only after the thread has ended; clearing MainForm keeps anything later
    // from calling into the form.
    thread_.reset();
    MainForm = nullptr;
}

// Only the last request before the next tick is carried out, since the class and the flag share
// one slot. The flag is raised after the slot is written under the lock, so a tick that sees the
// flag reads a complete request.
void TMainMenuSwitcherThread::RequestModule(const TFormClass* cls, bool resizeable) {
    {
        std::lock_guard lock(requestLock_);
        ChangeTo_FormClass = cls;
        ChangeTo_Resizeable = resizeable;
    }
    flag_ChangeModuleNow = true;
}

DWORD WINAPI TMainMenuSwitcherThread::ThreadProc(void* self) {
    static_cast<TMainMenuSwitcherThread*>(self)->Execute();
    return 0;
}

// Polls every 50 ms, so a requested switch runs on a later turn of the window thread, not inside
// the click that asked for it. Synchronize runs each lambda on the thread of syncWindow_.
void TMainMenuSwitcherThread::Execute() {
    while (!terminated_) {
        ::Sleep(50);
        if (terminated_) break;
        if (flag_ShowMainMenuNow && MainForm.load()) {
            Synchronize(syncWindow_, [this] {
                // Termination may have begun while the call waited to run.
                if (terminated_) return;
                flag_ShowMainMenuNow = false;
                if (TForm_BM7* f = MainForm.load()) f->ShowMainmenu_Real();
            });
        }
        if (flag_ChangeModuleNow && MainForm.load()) {
            Synchronize(syncWindow_, [this] {
                if (terminated_) return;
                // The flag is cleared before the request is read: a request arriving in between
                // raises it again and is carried out once more on the next tick, so none is lost.
                flag_ChangeModuleNow = false;
                const TFormClass* cls;
                bool resizeable;
                {
                    std::lock_guard lock(requestLock_);
                    cls = ChangeTo_FormClass;
                    resizeable = ChangeTo_Resizeable;
                }
                if (TForm_BM7* f = MainForm.load()) f->ChangeModule_Real(cls, resizeable);
            });
        }
    }
}

// ---------------------------------------------------------------- navigation label

TBreadNaviLabel::TBreadNaviLabel() {
    // Fixed size, since the column sets every label's bounds; the hand cursor and tab stop let it
    // act as a link the keyboard can reach.
    AutoSize = false;
    Cursor = IDC_HAND;
    Tag = 1;
    TabStop = true;
}

// Draws the caption itself: one line, centred vertically, cut with an ellipsis when too long and
// with & shown as written. An empty caption draws nothing.
void TBreadNaviLabel::Paint(HDC dc) {
    std::wstring text = Caption();
    if (text.empty()) return;
    RECT r{0, 0, Width(), Height()};
    SelectedObject font(dc, Font().Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColorToRGB(Font().Color));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// ---------------------------------------------------------------- main window

TForm_BM7::TForm_BM7() {
    Name = L"Form_BM7";
    Frameless = true;
    SetCaption(ZQ7_TITLE);
    SetColor(clWhite);
    TFont f = Font();
    f.Name = L"Tahoma";
    SetFont(f);
    firstShowDone_ = false;
    BreadNavi_Current_SubLabel = nullptr;
    g_ApplicationClosing = false;
    // Decides whether the Apps entry is shown: it is passed as win8 to Nav_ComputeLayout.
    StoreAppsEntry = App_System().IsWin8OrLater;
    PagePlaces = TPagePlaces::Product();
    OpenWebTarget = [](const std::wstring& target) { OpenLinkTarget(target); };
    // The fixed client size of non-resizeable pages; ChangeModule_Real returns to it for them.
    SetClientSize(1050, 700);
    Form_CenterOnScreen(*this);

    // Order matters: CreateMenus attaches handlers to header images made by CreateHeader, and the
    // column must exist before Nav_SelectMainEntry places its labels.
    CreateNavigationColumn();
    CreateHeader();
    CreateHostPanel();
    CreateMenus();
    CreateRedrawTimer();
    // FormShow acts on the first show only.
    OnShow = [this](Component*) { FormShow(); };

    // The column as it stands before any entry is chosen.
    Nav_SelectMainEntry(0);
    // Places the header buttons at their starting 32-pixel widths; APPLY_Translation_and_Skin lays
    // them out again once the pictures have set their sizes.
    LayoutHeader();
}

TImage& TForm_BM7::MakeImage(WinControl& parent, const wchar_t* name) {
    TImage& i = Make<TImage>();
    i.Name = name;
    i.SetParent(&parent);
    return i;
}

// Top is 0 here; Nav_SelectMainEntry gives each label its top and visibility. The width leaves 4
// pixels at the column's right edge.
TBreadNaviLabel* TForm_BM7::MakeNaviLabel(const std::wstring& name, const std::wstring& caption, int left,
                                          int height, int fontHeight) {
    auto& l = Make<TBreadNaviLabel>();
    l.Name = name;
    l.SetParent(Panel_BreadNavi);
    TFont lf = l.Font();
    lf.Height = fontHeight;
    lf.Color = kNaviFontNormal;
    l.SetFont(lf);
    l.SetBounds(left, 0, NAVI_WIDTH - left - 4, height);
    l.SetCaption(caption);
    // Every navigation label, main entry or sub-entry, gets the page-key handler.
    l.OnKeyDown = [this](Component* sender, WORD& key, TShiftState shift) { NavPageKey(sender, key, shift); };
    return &l;
}

// Arrows, Home and End step through the entries as the column shows them (the form's
// keyboard handling does that for windowless controls); the page keys jump from main
// entry to main entry over the sub-entries between them.
void TForm_BM7::NavPageKey(Component* sender, WORD& key, TShiftState shift) {
    auto* from = dynamic_cast<Control*>(sender);
    // Page keys with any modifier, and all other keys, pass on untouched.
    if (!from || shift != 0 || (key != VK_PRIOR && key != VK_NEXT)) return;
    const bool down = key == VK_NEXT;
    // The key is consumed even when no entry lies in that direction, so the form does not act on
    // it again.
    key = 0;
    Control* target = nullptr;
    // Picks the nearest visible main entry by top: from a sub-entry at 192, PageDown takes the
    // visible main label with the smallest top greater than 192, PageUp the one with the largest
    // top below it.
    for (int i = 1; i <= 7; ++i) {
        Control* big = Label_BreadNavi_Big[static_cast<std::size_t>(i)];
        if (!big->Visible()) continue;
        if (down && big->Top() > from->Top() && (!target || big->Top() < target->Top())) target = big;
        if (!down && big->Top() < from->Top() && (!target || big->Top() > target->Top())) target = big;
    }
    if (target) target->SetFocus();
}

// Header images start at 32×28 with top 4; SetHeaderPictures later sets their size from the
// pictures and LayoutHeader their left edge.
TTolvekMouseImage3State* TForm_BM7::MakeHeaderImage(const wchar_t* name) {
    auto& i = Make<TTolvekMouseImage3State>();
    i.Name = name;
    i.SetParent(this);
    i.Stretch = false;
    i.Move_If_MousePressed = false;
    i.Cursor = IDC_HAND;
    i.SetBounds(0, 4, 32, 28);
    return &i;
}

// The column sits inside the one-pixel frame; its entries carry the designed German
// texts until the language file replaces them.
void TForm_BM7::CreateNavigationColumn() {
    Panel_BreadNavi = &Make<TPanel>();
    Panel_BreadNavi->Name = L"Panel_BreadNavi";
    Panel_BreadNavi->SetParent(this);
    Panel_BreadNavi->SetColor(MAINWINDOW_FRAME_COLOR);
    // Inside the one-pixel frame on the left, top and bottom of the 700-pixel design height;
    // LayoutHost follows the real height later.
    Panel_BreadNavi->SetBounds(1, 1, NAVI_WIDTH, 700 - 2);
    Image_BreadNavi_Logo = &MakeImage(*Panel_BreadNavi, L"Image_BreadNavi_Logo");
    Image_BreadNavi_Logo->AutoSize = true;
    Image_BreadNavi_Logo->SetBounds(0, 0, NAVI_WIDTH, 72);
    Image_BreadNavi_Stretch = &MakeImage(*Panel_BreadNavi, L"Image_BreadNavi_Stretch");
    Image_BreadNavi_Stretch->Stretch = true;
    // The tile fills the column below the 72-pixel logo.
    Image_BreadNavi_Stretch->SetBounds(0, 72, NAVI_WIDTH, 700 - 74);
    Image_BreadNavi_Down = &MakeImage(*Panel_BreadNavi, L"Image_BreadNavi_Down");
    // The band takes the height of the row it marks.
    Image_BreadNavi_Down->Stretch = true;
    Image_BreadNavi_Down->SetBounds(0, 0, NAVI_WIDTH, 48);
    Image_BreadNavi_Down->SetVisible(false);
    // Dragging the logo or the tile moves the window, as the header caption does.
    for (TImage* i : {Image_BreadNavi_Logo, Image_BreadNavi_Stretch})
        i->OnMouseDown = [this](Component*, TMouseButton b, WPARAM, int, int) {
            if (b == TMouseButton::Left) StartWindowMove();
        };

    const wchar_t* bigCaptions[] = {L"Übersicht", L"Programme", L"Installieren", L"Apps", L"Browser-Add-ons",
                                    L"Snapshots", L"Werkzeuge"};
    // Main entries are 1 to 7; slot 0 of Image_BreadNavi and Label_BreadNavi_Big is left empty.
    for (int i = 1; i <= 7; ++i) {
        auto idx = static_cast<std::size_t>(i);
        Image_BreadNavi[idx] = &MakeImage(*Panel_BreadNavi, (L"Image_BreadNavi" + std::to_wstring(i)).c_str());
        Image_BreadNavi[idx]->SetBounds(14, 0, 24, 24);
        Label_BreadNavi_Big[idx] =
            MakeNaviLabel(L"Label_BreadNavi_Big" + std::to_wstring(i), bigCaptions[i - 1], 48, 48, -15);
        // The lambda copies i, so each label opens its own entry.
        Label_BreadNavi_Big[idx]->OnClick = [this, i](Component*) { NavMainClick(i); };
    }
    const wchar_t* uninstallCaptions[] = {L"Alle", L"Kürzlich installierte", L"Protokollierte", L"Große",
                                          L"Schlecht bewertete", L"Updates"};
    // The add-ons page's filters, in the order of its sub-filter numbers.
    const wchar_t* toolbarCaptions[] = {L"Alle",           L"Internet Explorer", L"Google Chrome",
                                        L"Mozilla Firefox", L"Microsoft Edge",    L"Schlecht bewertete"};
    // Sub-entry slots 1 to 6 are used and 0 stays empty, so a label's slot is the number
    // ChosenSubEntry reports.
    for (int i = 1; i <= 6; ++i) {
        auto idx = static_cast<std::size_t>(i);
        Label_BreadNavi_Uninstall[idx] =
            MakeNaviLabel(L"Label_BreadNavi_Uninstall" + std::to_wstring(i), uninstallCaptions[i - 1], 56, 32, -12);
        Label_BreadNavi_Toolbars[idx] =
            MakeNaviLabel(L"Label_BreadNavi_Toolbars" + std::to_wstring(i), toolbarCaptions[i - 1], 56, 32, -12);
        for (TBreadNaviLabel* l : {Label_BreadNavi_Uninstall[idx], Label_BreadNavi_Toolbars[idx]}) {
            l->SetVisible(false);
            // Captures the label itself; NavSubEntryClick finds its number through the current
            // page's group.
            l->OnClick = [this, l](Component*) { NavSubEntryClick(l); };
        }
    }
    const wchar_t* toolsCaptions[] = {L"Laufwerksreiniger", L"Registry-Reiniger", L"Internet-Reiniger",
                                      L"Autostart-Manager", L"Dienste-Manager", L"Wiederherstellen",
                                      L"Dateizuordnungen", L"Sicherungen"};
    for (int i = 0; i < 8; ++i) {
        auto idx = static_cast<std::size_t>(i);
        // Tool labels take their names from Nav_ToolsEntries, so the label index and the table
        // index are the same.
        Label_BreadNavi_Tools[idx] = MakeNaviLabel(Nav_ToolsEntries()[idx].first, toolsCaptions[i], 56, 32, -12);
        Label_BreadNavi_Tools[idx]->SetVisible(false);
        Label_BreadNavi_Tools[idx]->OnClick = [this, i](Component*) { NavToolsClick(i); };
    }
}

// The caption band with the window buttons, and the two images outside the band: the
// size grip and the switch lock, which has no picture of its own.
void TForm_BM7::CreateHeader() {
    Label_Caption = &Make<TLabel>();
    Label_Caption->Name = L"Label_Caption";
    Label_Caption->SetParent(this);
    Label_Caption->AutoSize = false;
    // Starts right of the column; LayoutHeader keeps its width short of the first header button.
    Label_Caption->SetBounds(NAVI_WIDTH + 15, 10, 480, 18);
    TFont cf = Label_Caption->Font();
    cf.Height = -14;
    cf.Bold = true;
    cf.Color = RGB(0xF0, 0xF0, 0xF0);
    Label_Caption->SetFont(cf);
    // LayoutHeader copies the caption again after the version is added.
    Label_Caption->SetCaption(Caption());
    Label_Caption->OnMouseDown = [this](Component*, TMouseButton b, WPARAM, int, int) {
        if (b == TMouseButton::Left) StartWindowMove();
    };

    TolvekMouseImage3State_Close = MakeHeaderImage(L"TolvekMouseImage3State_Close");
    TolvekMouseImage3State_Maximize = MakeHeaderImage(L"TolvekMouseImage3State_Maximize");
    TolvekMouseImage3State_Minimize = MakeHeaderImage(L"TolvekMouseImage3State_Minimize");
    TolvekMouseImage3State_Options = MakeHeaderImage(L"TolvekMouseImage3State_Options");
    TolvekMouseImage3State_Help = MakeHeaderImage(L"TolvekMouseImage3State_Help");
    TolvekMouseImage3State_IM = MakeHeaderImage(L"TolvekMouseImage3State_IM");
    TolvekMouseImage3State_Feedback = MakeHeaderImage(L"TolvekMouseImage3State_Feedback");
    TolvekMouseImage3State_Close->OnClick = [this](Component*) { Close(); };
    TolvekMouseImage3State_Maximize->OnClick = [this](Component*) { MaximizeClick(); };
    TolvekMouseImage3State_Minimize->OnClick = [this](Component*) {
        // HandleIfCreated makes a click before the window exists do nothing.
        if (HWND h = HandleIfCreated()) ::ShowWindow(h, SW_MINIMIZE);
    };
    TolvekMouseImage3State_Feedback->OnClick = [this](Component*) { FeedbackClick(); };

    Image_SizeGrip = &Make<TImage>();
    Image_SizeGrip->Name = L"Image_SizeGrip";
    Image_SizeGrip->SetParent(this);
    Image_SizeGrip->Center = true;
    Image_SizeGrip->Cursor = IDC_SIZENWSE;
    // Put at the bottom-right corner by Update_MaximizeButtons_and_Sizegrip; its mouse-down
    // handler is attached once the skin is loaded.
    Image_SizeGrip->SetBounds(0, 0, 24, 24);

    Image_Schnellzugriff = &Make<TImage>();
    Image_Schnellzugriff->Name = L"Image_Schnellzugriff";
    Image_Schnellzugriff->SetParent(this);
    // Never shown: its enabled state is the lock that the navigation clicks test and
    // EnableDisable_Modulwechsel sets.
    Image_Schnellzugriff->SetVisible(false);
}

void TForm_BM7::CreateHostPanel() {
    Panel1 = &Make<TPanel>();
    Panel1->Name = L"Panel1";
    Panel1->SetParent(this);
    Panel1->SetColor(clWhite);
    // Parent of the current page; these bounds hold only until LayoutHost, and its top moves
    // between HEADER_HEIGHT and the value ShowMainmenu_Real sets.
    Panel1->SetBounds(75, HEADER_HEIGHT, 800, 479);
}

// The help, info and options menus, and the header images that pop them up.
void TForm_BM7::CreateMenus() {
    AdvPopupMenu_Help = &Make<TPopupMenu>();
    AdvPopupMenu_Help->Name = L"AdvPopupMenu_Help";
    // The image indices below refer to PngImageList_16, which is filled from the stripe once the
    // skin is loaded.
    AdvPopupMenu_Help->Images = &PngImageList_16;
    MenuItem_help_Help = &AdvPopupMenu_Help->Add(L"Hilfe");
    MenuItem_help_BetaReport = &AdvPopupMenu_Help->Add(L"Beta-Bericht senden");
    MenuItem_help_About = &AdvPopupMenu_Help->Add(L"Über Quorvane Tidewell 7...");
    MenuItem_help_Help->Name = L"MenuItem_help_Help";
    MenuItem_help_BetaReport->Name = L"MenuItem_help_BetaReport";
    MenuItem_help_About->Name = L"MenuItem_help_About";
    MenuItem_help_Help->ImageIndex = 4;
    MenuItem_help_BetaReport->ImageIndex = 7;
    MenuItem_help_About->ImageIndex = 5;
    // Kept hidden; its caption is replaced later from the message table.
    MenuItem_help_BetaReport->Visible = false;
    for (TMenuItem* m : {MenuItem_help_Help, MenuItem_help_BetaReport, MenuItem_help_About}) m->Tag = 1;
    AdvPopupMenu_IM = &Make<TPopupMenu>();
    AdvPopupMenu_IM->Name = L"AdvPopupMenu_IM";
    // Filled with the icons of the library's menu entries each time INIT_INTERNETMENU runs.
    AdvPopupMenu_IM->Images = &ImageList_IM;
    AdvPopupMenu_Options = &Make<TPopupMenu>();
    AdvPopupMenu_Options->Name = L"AdvPopupMenu_Options";
    AdvPopupMenu_Options->Images = &PngImageList_16;
    MenuItem_Options = &AdvPopupMenu_Options->Add(L"Einstellungen");
    MenuItem_Options->Name = L"MenuItem_Options";
    MenuItem_Options->Tag = 1;
    MenuItem_Options->ImageIndex = 1;

    MenuItem_help_Help->OnClick = [this](Component*) {
        // The last entry's help keyword counts only while a page is shown; otherwise the main
        // topic opens.
        if (!LastHelpKeyword.empty() && CurrentModuleForm) ShowHelpTopic(Narrow(LastHelpKeyword));
        else ShowHelpTopic("main");
    };
    MenuItem_help_About->OnClick = [this](Component*) {
        TForm_About about(ZQ7_VERSION, [](Form& form) { Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, form); });
        std::wstring caption = MenuItem_help_About->Caption;
        // The translated menu caption becomes the dialog's title without its accelerator marks:
        // "&About" gives "About".
        caption.erase(std::remove(caption.begin(), caption.end(), L'&'), caption.end());
        about.SetCaption(caption);
        Form_ShowModal(about);
    };
    MenuItem_help_BetaReport->OnClick = [this](Component*) {
        // Does nothing when the library is not loaded.
        if (QrvNet().Loaded()) QrvNet().ProblemReportSend(Handle());
    };
    MenuItem_Options->OnClick = [this](Component*) { OptionsClick(); };

    TolvekMouseImage3State_Help->OnClick = [this](Component*) {
        PopupMenuBelow(TolvekMouseImage3State_Help, AdvPopupMenu_Help);
    };
    TolvekMouseImage3State_IM->OnClick = [this](Component*) { InfoMenuButtonClick(); };
    // The settings button and the menu item share one handler, OptionsClick.
    TolvekMouseImage3State_Options->OnClick = [this](Component*) { MenuItem_Options->Click(); };
}

// One repaint 400 ms after the first show: the first tick re-applies the window's own
// position and size and switches the timer off.
void TForm_BM7::CreateRedrawTimer() {
    VurnThreadTimer_Redraw = &Make<TVurnThreadTimer>();
    VurnThreadTimer_Redraw->Name = L"VurnThreadTimer_Redraw";
    VurnThreadTimer_Redraw->SetInterval(400);
    VurnThreadTimer_Redraw->SetEnabled(false);
    VurnThreadTimer_Redraw->OnTimer = [this](Component*) {
        VurnThreadTimer_Redraw->SetEnabled(false);
        // Applying the same bounds again with SWP_SHOWWINDOW makes the system place and draw the
        // window once more; the timer is switched off first so this runs once.
        if (HWND h = HandleIfCreated())
            ::SetWindowPos(h, nullptr, Left(), Top(), Width(), Height(), SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
    };
}

TForm_BM7::~TForm_BM7() {
    // The switcher stops first so no pending tick switches pages in a window that is going; the
    // page goes next, while the host it calls into still exists.
    switcher_.StopAndJoin();
    CurrentModuleForm.reset();
    // The IPC reference is cleared only if it still names this window.
    if (MainIpcRef().MainWindow() == HandleIfCreated()) MainIpcRef().Set(nullptr);
}

DWORD TForm_BM7::WindowStyle() const {
    // WS_POPUP gives no system caption or frame, so the header and the one-pixel frame are drawn
    // by this class; the system menu and box styles keep the minimise and maximise commands
    // available.
    DWORD s = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

// Shows the frameless popup on the taskbar.
DWORD TForm_BM7::WindowExStyle() const { return WS_EX_APPWINDOW; }

namespace {
// Copies the base form's window class under the name TForm_BM7 with three more styles; if the base
// class is not registered or the copy fails to register, the base name is returned and the window
// is made without them.
const wchar_t* RegisterMainWindowClass(const wchar_t* baseClass) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!::GetClassInfoExW(instance, baseClass, &wc)) return baseClass;
    wc.cbSize = sizeof(wc);
    wc.hInstance = instance;
    // The frame is drawn along the window's edges: after a resize the whole window is
    // painted again, or the frame of the old size stays inside a grown one.
    wc.style |= CS_DROPSHADOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpszClassName = L"TForm_BM7";
    return ::RegisterClassExW(&wc) ? L"TForm_BM7" : baseClass;
}
} // namespace

// The static makes the registration happen once, on the first call, for every window of this
// class.
const wchar_t* TForm_BM7::WindowClassName() const {
    // The base class registers the common window class on first use; ours copies it.
    static const wchar_t* const name = RegisterMainWindowClass(Form::WindowClassName());
    return name;
}

// The base background first, then the header band in the frame colour across the top HEADER_HEIGHT
// pixels of rc.
void TForm_BM7::PaintBackground(HDC dc, const RECT& rc) {
    Form::PaintBackground(dc, rc);
    RECT header{rc.left, rc.top, rc.right, rc.top + HEADER_HEIGHT};
    zq::unique_hgdiobj brush(::CreateSolidBrush(MAINWINDOW_FRAME_COLOR));
    ::FillRect(dc, &header, static_cast<HBRUSH>(brush.get()));
}

// Second stage of set-up, run after the constructor: loads language and skin, then starts the
// switcher. Until its end setUpDone_ is false, so WM_SIZE does no layout and no tip message is
// posted.
void TForm_BM7::Perform_EveryThingAfterOnCreate() {
    // No page yet, no position to return to.
    CurrentModuleForm.reset();
    CurrentModuleClass = nullptr;
    LastHelpKeyword.clear();
    LastKnownPos_X = -1;
    LastKnownPos_Y = -1;
    // The version goes into the caption that LayoutHeader copies into Label_Caption.
    SetCaption(Caption() + L" (Version " + ZQ7_VERSION + L")");
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    // Set after the translation pass, from the message table.
    MenuItem_help_BetaReport->Caption = MESSAGE_SEND_BETAREPORT;
    // The icon strip every page takes its icons from; a skin without one uses the shared one.
    std::wstring strip = Skin_Folder() + L"\\stripe.png";
    if (::GetFileAttributesW(strip.c_str()) == INVALID_FILE_ATTRIBUTES)
        strip = Skin_ProgramFolder() + L"\\skins\\stripe.png";
    // Collects the skin files that could not be loaded; a strip that fails is put first.
    SkinProblems.clear();
    // The strip is by far the largest picture: it is decoded beside the reading of the
    // header's and the column's pictures, none of which needs it.
    Bitmap32 decodedStrip;
    // The thread writes only decodedStrip, which is read after the join; the pictures loaded
    // meanwhile go through LoadSkinPicture on this thread, which alone touches SkinProblems.
    std::jthread stripReader([&decodedStrip, strip] { decodedStrip.LoadFromFile(strip); });
    Image_SizeGrip->SetPicture(LoadSkinPicture(L"grip.png"));
    // A left press hands the bottom-right resize to the system's sizing loop; capture is released
    // first so the system can take the mouse.
    Image_SizeGrip->OnMouseDown = [this](Component*, TMouseButton b, WPARAM, int, int) {
        if (b != TMouseButton::Left) return;
        ::ReleaseCapture();
        ::SendMessageW(Handle(), WM_SYSCOMMAND, SC_SIZE_BOTTOMRIGHT, 0);
    };
    // Header pictures and tips, then the info menu, filled only if the library is loaded.
    APPLY_Translation_and_Skin();
    INIT_INTERNETMENU();
    // The navigation column's pictures; the images fit their pictures.
    Image_BreadNavi_Logo->SetPicture(LoadSkinPicture(L"breadnavi_logo.bmp"));
    // The logo's bounds take the picture's size; without a picture they stay 72 pixels high, which
    // LayoutHost then uses for the tile's top.
    if (!Image_BreadNavi_Logo->Picture.Empty())
        Image_BreadNavi_Logo->SetBounds(0, 0, Image_BreadNavi_Logo->Picture.Width(),
                                        Image_BreadNavi_Logo->Picture.Height());
    Bitmap32 band = LoadSkinPicture(L"breadnavi_down.bmp");
    if (band.Empty()) {
        // Without its picture the chosen row still shows: a lighter band with an accent edge.
        band = Bitmap32(NAVI_WIDTH, 48, ArgbFromColorRef(RGB(0x32, 0x3A, 0x42)));
        band.FillRect(0, 0, 5, 48, ArgbFromColorRef(RGB(0xF7, 0xA4, 0x0B)));
    }
    Image_BreadNavi_Down->SetPicture(band);
    // The band's width follows its picture; its height is set each time an entry or sub-entry is
    // marked.
    Image_BreadNavi_Down->SetWidth(band.Width());
    Image_BreadNavi_Stretch->SetPicture(LoadSkinPicture(L"breadnavi_tile.bmp"));
    // Sub-entry labels are set back to the 32-pixel row height once translation and skin are
    // applied.
    for (auto* l : Label_BreadNavi_Uninstall)
        if (l) l->SetHeight(32);
    for (auto* l : Label_BreadNavi_Toolbars)
        if (l) l->SetHeight(32);
    for (auto* l : Label_BreadNavi_Tools)
        if (l) l->SetHeight(32);
    // Joined before the strip is used; LoadFromBitmap then takes the decoded picture by move.
    stripReader.join();
    // A strip that does not load is recorded at the front of SkinProblems.
    if (!Stripe().LoadFromBitmap(std::move(decodedStrip))) SkinProblems.insert(SkinProblems.begin(), strip);
    Stripe().ErrorIndex = 1;
    // The menus' icons: the help menu uses 4, 7 and 5, the options menu 1.
    PngImageList_16.Clear();
    // Nine stripe cells, in the order of the image indices the menus use.
    for (int cell : {26, 23, 24, 57, 2, 3, 55, 37, 76}) Stripe().AddOneToImageList(PngImageList_16, cell, false, 1.0f);
    // Run again now that the stripe holds the icons: the call in the constructor came before the
    // strip was loaded.
    Nav_SelectMainEntry(0);
    LayoutHeader();
    LayoutHost();
    Update_MaximizeButtons_and_Sizegrip();
    // The switcher synchronises with this thread's window, so every switch runs on the thread that
    // made the form.
    switcher_.Start(this, SyncWindowOfThisThread());
    // From here on WM_SIZE lays out and Update_MaximizeButtons_and_Sizegrip posts the tips
    // message.
    setUpDone_ = true;
}

// Can run again to re-apply language and skin: it translates, puts the host panel back under the
// header and reloads every header picture, then lays the header out with the new picture widths.
void TForm_BM7::APPLY_Translation_and_Skin() {
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Panel1->SetBounds(Panel1->Left(), HEADER_HEIGHT, 800, 479);
    DoubleBuffered = true;
    SetHeaderPictures(TolvekMouseImage3State_Close, TCaptionGlyph::Close, L"but_close.png", L"but_close_hover.png",
                      L"but_close.png");
    SetHeaderPictures(TolvekMouseImage3State_Maximize, TCaptionGlyph::Maximize, L"but_maximize.png",
                      L"but_maximize_hover.png", L"but_maximize.png");
    SetHeaderPictures(TolvekMouseImage3State_Minimize, TCaptionGlyph::Minimize, L"but_minimize.png",
                      L"but_minimize_hover.png", L"but_minimize.png");
    SetHeaderPictures(TolvekMouseImage3State_Help, TCaptionGlyph::Help, L"but_help_normal.png", L"but_help_hover.png",
                      L"but_help_hover.png");
    SetHeaderPictures(TolvekMouseImage3State_Options, TCaptionGlyph::Settings, L"but_settings_normal.png",
                      L"but_settings_hover.png", L"but_settings_hover.png");
    SetHeaderPictures(TolvekMouseImage3State_IM, TCaptionGlyph::Internet, L"but_internet_normal.png",
                      L"but_internet_hover.png", L"but_internet_hover.png");
    SetHeaderPictures(TolvekMouseImage3State_Feedback, TCaptionGlyph::Feedback, L"but_feedback_normal.png",
                      L"but_feedback_hover.png", L"but_feedback_hover.png");
    LayoutHeader();
    ApplyHeaderTips();
}

void TForm_BM7::INIT_INTERNETMENU() {
    // Rebuilt from scratch on each call; clearing both first keeps each item's image index
    // matching ImageList_IM.
    AdvPopupMenu_IM->ClearItems();
    ImageList_IM.Clear();
    // Without the library the menu stays empty, and InfoMenuButtonClick opens the information page
    // instead.
    if (!QrvNet().Loaded()) return;
    for (const QrvNetMenuItem& entry : QrvNet().MenuItems(QRVNET_INFO_MENU)) {
        // An entry without text becomes a separator.
        TMenuItem& item = AdvPopupMenu_IM->Add(entry.text.empty() ? std::wstring(L"-") : entry.text);
        if (!entry.text.empty() && entry.icon) {
            ICONINFO info{};
            if (::GetIconInfo(entry.icon, &info)) {
                // GetIconInfo hands over a mask and a colour bitmap the caller must delete; these
                // wrappers free them at the end of the block, and the call serves here as a check
                // that the icon is usable.
                zq::unique_hgdiobj mask(info.hbmMask), color(info.hbmColor);
                item.ImageIndex = ImageList_IM.Add(PictureOfIcon(entry.icon, 16));
            }
        }
        // The entry's id goes into HelpContext as well as into the click handler.
        item.HelpContext = entry.id;
        int id = entry.id;
        item.OnClick = [this, id](Component*) { InfoMenuClick(id); };
    }
}

// Each missing name is listed once, however often it is asked for.
Bitmap32 TForm_BM7::LoadSkinPicture(const wchar_t* name) {
    Bitmap32 b = Skin_LoadPicture(name);
    if (b.Empty() && std::find(SkinProblems.begin(), SkinProblems.end(), name) == SkinProblems.end())
        SkinProblems.emplace_back(name);
    return b;
}

// A skin without the button's pictures still gives a button that shows what it does.
void TForm_BM7::SetHeaderPictures(TTolvekMouseImage3State* img, TCaptionGlyph glyph, const wchar_t* normal,
                                  const wchar_t* hover, const wchar_t* pressed, bool disabled) {
    // Size comes from the normal picture, or 32×28 when it is missing. Missing normal and hover
    // pictures are drawn as the glyph, the hover one on a background of its own for Close; a
    // missing pressed picture repeats the hover one. A disabled button's hover picture is its
    // normal one, so it shows no hover change.
    Bitmap32 n = LoadSkinPicture(normal), h = LoadSkinPicture(hover), p = LoadSkinPicture(pressed);
    const int w = n.Empty() ? 32 : n.Width(), ht = n.Empty() ? 28 : n.Height();
    const Argb glyphColour = disabled ? MakeArgb(255, 0x6A, 0x6F, 0x75) : MakeArgb(255, 255, 255, 255);
    const Argb hoverBack = glyph == TCaptionGlyph::Close ? MakeArgb(255, 0xD8, 0x3B, 0x3B) : MakeArgb(255, 0x3C, 0x46, 0x50);
    if (n.Empty()) n = Skin_FallbackCaptionButton(glyph, w, ht, glyphColour, 0);
    if (h.Empty()) h = disabled ? n : Skin_FallbackCaptionButton(glyph, w, ht, glyphColour, hoverBack);
    if (p.Empty()) p = h;
    img->SetPicture_Highlight(&h);
    img->SetPicture_Pressed(&p);
    img->SetPicture_Normal(&n);
    // Keeps the position LayoutHeader gave it and takes the picture's size.
    img->SetBounds(img->Left(), img->Top(), w, ht);
}

// The maximise tip says restore or maximise by the current window state; before the window exists
// it says maximise.
void TForm_BM7::ApplyHeaderTips() {
    HWND h = HandleIfCreated();
    const bool maximised = h && ::IsZoomed(h);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_Close, MESSAGE_ZQ7_TIP_CLOSE);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_Maximize,
                           maximised ? MESSAGE_ZQ7_TIP_RESTORE : MESSAGE_ZQ7_TIP_MAXIMIZE);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_Minimize, MESSAGE_ZQ7_TIP_MINIMIZE);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_Help, MESSAGE_ZQ7_TIP_HELP);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_Options, MESSAGE_ZQ7_TIP_SETTINGS);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_IM, MESSAGE_ZQ7_TIP_INFOMENU);
    ToolTips_Header.SetTip(*TolvekMouseImage3State_Feedback, MESSAGE_ZQ7_TIP_FEEDBACK);
}

void TForm_BM7::PopupMenuBelow(TTolvekMouseImage3State* img, TPopupMenu* menu) {
    // 32 pixels below the image's top, turned into screen coordinates.
    POINT p{img->Left(), img->Top() + 32};
    ::ClientToScreen(Handle(), &p);
    menu->Popup(Handle(), p.x, p.y);
}

// The library's feedback page; when it knows none (or is not there), the maker's
// link-target page of the same name, so that the button never does nothing.
void TForm_BM7::FeedbackClick() {
    if (QrvNet().Loaded()) {
        std::wstring culture = Lang_CurrentCultureName();
        if (QrvNet().OpenLinkTargetInBrowser(L"feedback", QRVNET_PRODUCT_ID, ZQ7_VERSION, 0, culture.c_str(), L""))
            return;
    }
    if (OpenWebTarget) OpenWebTarget(L"feedback");
}

// The info menu comes from the library; without entries the globe opens the maker's
// information page instead of an empty menu.
void TForm_BM7::InfoMenuButtonClick() {
    INIT_INTERNETMENU();
    if (AdvPopupMenu_IM->Items().empty()) {
        if (OpenWebTarget) OpenWebTarget(L"info");
        return;
    }
    PopupMenuBelow(TolvekMouseImage3State_IM, AdvPopupMenu_IM);
}

// Two return values of the library close the main window; any other result rebuilds the menu from
// the library.
void TForm_BM7::InfoMenuClick(int id) {
    int r = QrvNet().ProcessMenuItem(Handle(), id);
    DebugLine(L"qrvnet_ProcessMenuItem RETURNED = " + std::to_wstring(r));
    if (r == QRVNET_CLOSE_MAINWINDOW_1 || r == QRVNET_CLOSE_MAINWINDOW_7) Close();
    else INIT_INTERNETMENU();
}

// Lays the header out right to left from three pixels inside the right edge: Close, Maximize,
// Minimize with 2-pixel gaps, 12 pixels more, then Options, Help, Info and Feedback with 4-pixel
// gaps. Example, width 1050 and 32-pixel buttons: Close at 1015, Maximize 981, Minimize 947,
// Options 901, Help 865, Info 829, Feedback 793; the caption ends 8 pixels before 789.
void TForm_BM7::LayoutHeader() {
    int w = ClientWidth();
    int x = w - 1 - 2;
    for (TTolvekMouseImage3State* img : {TolvekMouseImage3State_Close, TolvekMouseImage3State_Maximize,
                                         TolvekMouseImage3State_Minimize}) {
        x -= img->Width();
        img->SetLeft(x);
        x -= 2;
    }
    x -= 12;
    for (TTolvekMouseImage3State* img : {TolvekMouseImage3State_Options, TolvekMouseImage3State_Help,
                                         TolvekMouseImage3State_IM, TolvekMouseImage3State_Feedback}) {
        x -= img->Width();
        img->SetLeft(x);
        x -= 4;
    }
    Label_Caption->SetCaption(Caption());
    // Never negative when the window is narrow.
    Label_Caption->SetWidth(std::max(0, x - Label_Caption->Left() - 8));
    // The tips follow the buttons' new places.
    ToolTips_Header.UpdateAreas();
}

// Column and tile follow the client height; full-width pages sit against the column and leave 48
// pixels below, other pages keep 14 pixels on each side and 40 below. Panel1 keeps its top, and
// the page always fills Panel1.
void TForm_BM7::LayoutHost() {
    int w = ClientWidth(), h = ClientHeight();
    Panel_BreadNavi->SetBounds(1, 1, NAVI_WIDTH, std::max(0, h - 2));
    Image_BreadNavi_Stretch->SetBounds(0, Image_BreadNavi_Logo->Height(), NAVI_WIDTH,
                                       std::max(0, Panel_BreadNavi->Height() - Image_BreadNavi_Logo->Height()));
    if (CurrentModuleForm && CurrentModuleForm->WantsFullWidth())
        Panel1->SetBounds(NAVI_WIDTH, Panel1->Top(), w - NAVI_WIDTH, std::max(0, h - 48));
    else
        Panel1->SetBounds(NAVI_WIDTH + 14, Panel1->Top(), w - NAVI_WIDTH - 28, std::max(0, h - 40));
    if (CurrentModuleForm) CurrentModuleForm->SetBounds(0, 0, Panel1->Width(), Panel1->Height());
}

void TForm_BM7::Update_MaximizeButtons_and_Sizegrip() {
    HWND h = HandleIfCreated();
    bool maximised = h && ::IsZoomed(h);
    // The grip sits 2 pixels inside the bottom-right corner.
    Image_SizeGrip->SetBounds(ClientWidth() - Image_SizeGrip->Width() - 2, ClientHeight() - Image_SizeGrip->Height() - 2,
                              Image_SizeGrip->Width(), Image_SizeGrip->Height());
    // Shown only for resizeable pages in a normal window; HitTest applies the same rule to the
    // edges.
    Image_SizeGrip->SetVisible(!maximised && CurrentModuleForm_resizeable);
    TTolvekMouseImage3State* max = TolvekMouseImage3State_Maximize;
    if (CurrentModuleForm_resizeable) {
        if (maximised)
            SetHeaderPictures(max, TCaptionGlyph::Restore, L"but_unmax_normal.png", L"but_unmax_hover.png",
                              L"but_unmax_normal.png");
        else
            SetHeaderPictures(max, TCaptionGlyph::Maximize, L"but_maximize.png", L"but_maximize_hover.png",
                              L"but_maximize.png");
        max->SetEnabled(true);
    } else {
        // For fixed pages the disabled picture serves all three states and the button takes no
        // clicks.
        SetHeaderPictures(max, TCaptionGlyph::Maximize, L"but_maximize_disabled.png", L"but_maximize_disabled.png",
                          L"but_maximize_disabled.png", true);
        max->SetEnabled(false);
    }
    // The maximise button's tip follows the state once the resize is over: under Wine a tip
    // changed inside the resize could keep the window from being maximised.
    if (setUpDone_ && h) ::PostMessageW(h, WM_UPDATE_HEADER_TIPS, 0, 0);
    // Pumps pending messages so the new pictures show at once; a caller inside a message handler
    // thereby lets other messages run before it returns.
    ProcessMessages();
}

void TForm_BM7::MaximizeClick() {
    // The tip is hidden before the state changes so it does not stay at the old place.
    ToolTips_Header.Hide();
    HWND h = Handle();
    if (::IsZoomed(h)) ::ShowWindow(h, SW_RESTORE);
    else ::ShowWindow(h, SW_MAXIMIZE);
    // Grip, button pictures and tips follow the new state.
    Update_MaximizeButtons_and_Sizegrip();
}

// Hands the move to the system's own move loop, as the grip does for sizing.
void TForm_BM7::StartWindowMove() {
    ::ReleaseCapture();
    ::SendMessageW(Handle(), WM_SYSCOMMAND, SC_MOVE_BY_CAPTION, 0);
}

// ---------------------------------------------------------------- host of the pages

void TForm_BM7::ShowMainmenu() { switcher_.RequestMainMenu(); }

// Only a request: the switch runs on a later switcher tick, and of several requests within one
// tick only the last.
void TForm_BM7::ChangeModule(const TFormClass* cls, bool resizeable) { switcher_.RequestModule(cls, resizeable); }

// Each message dialog takes a 64-pixel icon from the given stripe cell, after
// Msg_BackgroundPicture.
void TForm_BM7::ShowMessageDialog(const std::wstring& html, int stripeIndex) {
    Msg_BackgroundPicture();
    TPicture icon;
    Stripe().CopyToPicture(64, icon, stripeIndex, false, 1.0f);
    bool remember = false;
    // No remember box here: the flag is a local that is thrown away.
    Msg_ShowOkMessage(&icon, html, g_ApplicationTitle, remember, false, L"");
}

int TForm_BM7::AskYesOrNo(const std::wstring& html, int defaultAnswer) {
    bool remember = false;
    // No check box; its result is not used.
    return AskYesOrNo_Custom(html, L"", 2, defaultAnswer, false, remember);
}

int TForm_BM7::AskYesOrNo_Custom(const std::wstring& html, const std::wstring& checkText, int stripeIndex,
                                 int defaultAnswer, bool showCheckBox, bool& checkResult) {
    Msg_BackgroundPicture();
    TPicture icon;
    Stripe().CopyToPicture(64, icon, stripeIndex, false, 1.0f);
    return Msg_AskYesNo(&icon, html, g_ApplicationTitle, defaultAnswer, checkResult, showCheckBox, checkText);
}

void TForm_BM7::Show_MessageWithRemember(const std::wstring& html, const std::wstring& rememberText, int stripeIndex,
                                         bool& remember) {
    Msg_BackgroundPicture();
    TPicture icon;
    Stripe().CopyToPicture(64, icon, stripeIndex, false, 1.0f);
    Msg_ShowOkMessage(&icon, html, g_ApplicationTitle, remember, true, rememberText);
}

// The three common kinds use fixed stripe cells.
void TForm_BM7::Show_Info(const std::wstring& html) { ShowMessageDialog(html, 3); }
void TForm_BM7::Show_Warning(const std::wstring& html) { ShowMessageDialog(html, 4); }
void TForm_BM7::Show_Error(const std::wstring& html) { ShowMessageDialog(html, 5); }
void TForm_BM7::Show_CustomMessage(const std::wstring& html, int stripeIndex) { ShowMessageDialog(html, stripeIndex); }

// The switch lock lives in the enabled state of the hidden Image_Schnellzugriff; the three
// navigation click handlers return early while it is off. A direct ChangeModule call is not held
// by it.
void TForm_BM7::EnableDisable_Modulwechsel(bool enable) {
    Image_Schnellzugriff->SetEnabled(enable);
    ProcessMessages();
}

bool TForm_BM7::Modulwechsel_Enabled() const { return Image_Schnellzugriff->Enabled(); }

// Only the current page's long run counts. A switch held back by ChangeModule_Real is asked for
// again, at most once, since exchange empties the slot.
void TForm_BM7::LongRunEnded(TModuleForm& page) {
    if (&page != CurrentModuleForm.get()) return;
    if (const TFormClass* cls = std::exchange(waitingSwitch_, nullptr)) ChangeModule(cls, waitingSwitchResizeable_);
    // A close that waited for the page: the outermost loop completes it on its next turn.
    if (closePending_) ::PostMessageW(HandleIfCreated(), WM_NULL, 0, 0);
}

// True from the first close request onward, whichever way it came.
bool TForm_BM7::ApplicationClosing() const { return closePending_ || closed_ || g_ApplicationClosing; }

void TForm_BM7::ShellOpen(const std::wstring& target) {
    std::wstring error;
    // A failure with no message stays silent.
    if (!Proc_ShellOpen(HandleIfCreated(), target, L"", error) && !error.empty()) Show_Error(error);
}

// RegEdit opens at the key stored in its LastKey value, so that value is written before starting
// it; a failed write is only logged and RegEdit still starts.
void TForm_BM7::OpenInRegEdit(const std::wstring& key) {
    // The console user's setting, also when this program runs as another administrator.
    constexpr wchar_t applet[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";
    HKEY root = HKEY_CURRENT_USER;
    std::wstring path = applet;
    Reg_RedirectCurrentUser(root, path);
    const bool written = Reg_WriteString(root, path, L"LastKey", key);
    if (!written) DebugLine(L"RegEdit: LastKey not written for " + key);
    ShellOpen(L"regedit.exe");
}

void TForm_BM7::ShowFileProperties(const std::wstring& file) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // The properties verb needs SEE_MASK_INVOKEIDLIST; a failure is only logged.
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = HandleIfCreated();
    info.lpVerb = L"properties";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) DebugLine(L"No properties dialog for " + file);
}

std::wstring TForm_BM7::AskSaveFile(const std::wstring& description, const std::wstring& extension) {
    return Dialog_SaveFile(HandleIfCreated(), description, extension);
}

std::vector<std::wstring> TForm_BM7::AskOpenFiles(const std::wstring& description, const std::wstring& pattern,
                                                  const std::wstring& initialFolder) {
    return Dialog_OpenFiles(HandleIfCreated(), description, pattern, initialFolder);
}

bool TForm_BM7::AskWarning(const std::wstring& top, const std::wstring& middle, const std::wstring& bottom) {
    // Area dialogs are optional: without one the warning counts as declined, the rating as
    // cancelled and the run as not started.
    const auto& warning = Module_AreaDialogs().Warning;
    return warning && warning(top, middle, bottom);
}

int TForm_BM7::AskRating(const std::wstring& objectName, uint32_t votes) {
    const auto& rating = Module_AreaDialogs().Rating;
    return rating ? rating(objectName, votes) : RATING_DIALOG_CANCELLED;
}

bool TForm_BM7::StartUninstallRun(WorkContext& work, const UninstallNodeList& list,
                                  const TTreeData_Uninstall* selected) {
    const auto& run = Module_AreaDialogs().UninstallRun;
    return run && run(*this, work, list, selected);
}

// Goes through the column's own click handlers, so the switch lock and the marking apply: main
// table index i is entry i + 1, a tool index is used as is. A code in neither table does nothing.
void TForm_BM7::OpenModule(const std::wstring& moduleCode) {
    const auto& main = Nav_MainEntries();
    for (std::size_t i = 0; i < main.size(); ++i)
        if (moduleCode == main[i].ModuleCode) return NavMainClick(static_cast<int>(i) + 1);
    const auto& tools = Nav_ToolsEntries();
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (moduleCode == tools[i].second) return NavToolsClick(static_cast<int>(i));
}

void TForm_BM7::ShowOptions() { MenuItem_Options->Click(); }

// The entry's current caption, translated if the language file gave one; empty for an unknown
// code.
std::wstring TForm_BM7::NavigationCaption(const std::wstring& moduleCode) const {
    const auto& main = Nav_MainEntries();
    for (std::size_t i = 0; i < main.size(); ++i)
        if (moduleCode == main[i].ModuleCode) return Label_BreadNavi_Big[i + 1]->Caption();
    const auto& tools = Nav_ToolsEntries();
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (moduleCode == tools[i].second) return Label_BreadNavi_Tools[i]->Caption();
    return {};
}

// Number 1 to 6 of the marked sub-entry in the current page's group, or 0 when the page has no
// group, nothing is marked or the mark is in another group. Example: Label_BreadNavi_Toolbars[3]
// marked with the add-ons page shown gives 3. The search starts after the unused slot 0.
int TForm_BM7::ChosenSubEntry() const {
    const auto* group = SubEntriesOf(CurrentModuleClass);
    if (!group || !BreadNavi_Current_SubLabel) return 0;
    auto it = std::find(group->begin() + 1, group->end(), BreadNavi_Current_SubLabel);
    return it == group->end() ? 0 : static_cast<int>(it - group->begin());
}

// Only the programs and add-ons entries have sub-entries of their own page.
const std::array<TBreadNaviLabel*, 7>* TForm_BM7::SubEntriesOf(const TFormClass* cls) const {
    if (!cls) return nullptr;
    // Compared by code: table index 1 is entry 2 and index 4 is entry 5.
    if (cls->Code == Nav_MainEntries()[1].ModuleCode) return &Label_BreadNavi_Uninstall;
    if (cls->Code == Nav_MainEntries()[4].ModuleCode) return &Label_BreadNavi_Toolbars;
    return nullptr;
}

// ---------------------------------------------------------------- switching

void TForm_BM7::ShowMainmenu_Real() { Panel1->SetTop(66); }

void TForm_BM7::ChangeModule_Real(const TFormClass* cls, bool resizeable) {
    // Runs on the window thread from a switcher tick; nothing is switched for a null class or once
    // closing has begun.
    if (!cls || closePending_ || closed_) return;
    // The request arrived while the page's own work pumps messages: freeing the page now
    // would pull it from under that work. The end of the work carries it out.
    if (CurrentModuleForm && CurrentModuleForm->Busy()) {
        waitingSwitch_ = cls;
        waitingSwitchResizeable_ = resizeable;
        // Counts the switches that had to wait.
        ++switchesHeldBack_;
        return;
    }
    // Start time for the log line at the end.
    DWORD start = ::GetTickCount();
    HWND h = Handle();
    // Turning drawing back on makes a window visible: a switch while the window is still
    // hidden leaves its drawing alone, or the window would show half built.
    const bool visible = ::IsWindowVisible(h) != FALSE;
    if (visible) ::SendMessageW(h, WM_SETREDRAW, FALSE, 0);
    // Puts the host panel back under the header, whatever ShowMainmenu_Real did.
    Panel1->SetTop(HEADER_HEIGHT);
    if (CurrentModuleForm) {
        DebugLine(L"Close: " + CurrentModuleForm->ClassName());
        CurrentModuleForm->Close();
        // The page is moved out of CurrentModuleForm before it is freed, so while it is destroyed
        // the host already has no page.
        std::unique_ptr<TModuleForm> old = std::move(CurrentModuleForm);
        CurrentModuleClass = nullptr;
        old.reset();
    }
    // A fixed page cannot stay maximised: the window is restored and moved back to where it stood
    // at the last switch.
    if (::IsZoomed(h) && !resizeable) {
        ::ShowWindow(h, SW_RESTORE);
        ::SetWindowPos(h, nullptr, LastKnownPos_X, LastKnownPos_Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Remembered for the next switch to a fixed page.
    LastKnownPos_X = Left();
    LastKnownPos_Y = Top();
    CurrentModuleForm_resizeable = resizeable;

    // A class that creates no page leaves the panel empty; the class is still recorded.
    CurrentModuleForm = cls->Create(*this);
    CurrentModuleClass = cls;
    if (CurrentModuleForm) {
        DebugLine(L"Created: " + CurrentModuleForm->ClassName());
        CurrentModuleForm->DoubleBuffered = true;
        CurrentModuleForm->SetParent(Panel1);
        CurrentModuleForm->BorderStyle = Border::None;
        CurrentModuleForm->SetBounds(0, 0, Panel1->Width(), Panel1->Height());
        // The handle exists before the page is shown and before OnActivate runs.
        CurrentModuleForm->HandleNeeded();
        CurrentModuleForm->SetVisible(true);
        CurrentModuleForm->BringToFront();
        if (CurrentModuleForm->OnActivate) CurrentModuleForm->OnActivate(CurrentModuleForm.get());
    }

    // Host layout.
    if (resizeable) {
        // A resizeable page grows a smaller normal window to the least size and keeps a larger
        // one; fixed pages always get 1050×700. Example: client 1100×650 becomes 1100×700.
        if (::IsZoomed(h) == FALSE && (ClientWidth() < kMinResizeableWidth || ClientHeight() < kMinResizeableHeight))
            SetClientSize(std::max(ClientWidth(), kMinResizeableWidth), std::max(ClientHeight(), kMinResizeableHeight));
    } else {
        SetClientSize(1050, 700);
    }
    Update_MaximizeButtons_and_Sizegrip();
    LayoutHeader();
    LayoutHost();

    // Drawing comes back only if it was turned off; then window, frame and children are
    // invalidated and the border drawn over them.
    if (visible) ::SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    ProcessMessages();
    ::RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    MainWindow_DrawBorder();
    ProcessMessages();
    ProcessMessages();
    // OnShow runs last, after the pending paints have been pumped.
    if (CurrentModuleForm && CurrentModuleForm->OnShow) CurrentModuleForm->OnShow(CurrentModuleForm.get());
    DebugLine(L"ms for Creating new Module = " + std::to_wstring(::GetTickCount() - start));
}

// ---------------------------------------------------------------- navigation

Control* TForm_BM7::NavLabel(const std::wstring& name) const {
    // Looks a control up by name among the form's components; null if there is none or it is not a
    // Control.
    return dynamic_cast<Control*>(FindByName(*const_cast<TForm_BM7*>(this), name));
}

// Shows the column for one main entry and forgets any marked sub-entry; sub-entry labels with a
// zero top are hidden, and the chosen entry's icon and colour differ from the others'.
void TForm_BM7::Nav_SelectMainEntry(int entry) {
    BreadNavi_Current_SubLabel = nullptr;
    TNavLayout l = Nav_ComputeLayout(entry, StoreAppsEntry);
    for (std::size_t i = 1; i <= 6; ++i) {
        Label_BreadNavi_Uninstall[i]->SetVisible(l.UninstallTop[i] != 0);
        if (l.UninstallTop[i]) Label_BreadNavi_Uninstall[i]->SetTop(l.UninstallTop[i]);
        Label_BreadNavi_Toolbars[i]->SetVisible(l.ToolbarsTop[i] != 0);
        if (l.ToolbarsTop[i]) Label_BreadNavi_Toolbars[i]->SetTop(l.ToolbarsTop[i]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        Label_BreadNavi_Tools[i]->SetVisible(l.ToolsTop[i] != 0);
        if (l.ToolsTop[i]) Label_BreadNavi_Tools[i]->SetTop(l.ToolsTop[i]);
    }
    for (std::size_t i = 1; i <= 7; ++i) {
        TPicture icon;
        bool chosen = static_cast<int>(i) == entry;
        // Chosen and normal icons come from two runs of stripe cells, one cell per entry.
        Stripe().CopyToPicture(24, icon, chosen ? 222 + static_cast<int>(i) : 229 + static_cast<int>(i), false, 1.0f);
        Image_BreadNavi[i]->SetPicture(icon);
        TFont f = Label_BreadNavi_Big[i]->Font();
        f.Color = chosen ? kNaviFontChosen : kNaviFontNormal;
        Label_BreadNavi_Big[i]->SetFont(f);
        Label_BreadNavi_Big[i]->SetBounds(Label_BreadNavi_Big[i]->Left(), l.BigTop[i], Label_BreadNavi_Big[i]->Width(),
                                          l.BigHeight[i]);
        // The icon is centred in its row: a 24-pixel icon sits at top + 12 in a 48-pixel row and
        // at top + 4 in the 32-pixel row of an open entry.
        Image_BreadNavi[i]->SetTop(l.BigTop[i] + (l.BigHeight[i] - Image_BreadNavi[i]->Height()) / 2);
        Label_BreadNavi_Big[i]->SetVisible(l.BigVisible[i]);
        Image_BreadNavi[i]->SetVisible(l.BigVisible[i]);
    }
    // The band marks the chosen entry's row; with no chosen entry it is hidden.
    if (l.MarkerTop >= 0) {
        Image_BreadNavi_Down->SetBounds(0, l.MarkerTop, Image_BreadNavi_Down->Width(), l.MarkerHeight);
        Image_BreadNavi_Down->SetVisible(true);
    } else {
        Image_BreadNavi_Down->SetVisible(false);
    }
    Current_MainNavi_Index = entry;
}

// The band moves over the label and takes its height; this label is what ChosenSubEntry looks for.
// Null does nothing.
void TForm_BM7::Nav_MarkSubEntry(Control* label) {
    if (!label) return;
    Image_BreadNavi_Down->SetBounds(0, label->Top(), Image_BreadNavi_Down->Width(), label->Height());
    Image_BreadNavi_Down->SetVisible(true);
    BreadNavi_Current_SubLabel = label;
}

// Entry is 1 to 7; nothing happens while the switch lock is on. The column is set first because
// that clears the marked sub-entry; the programs and add-ons entries then mark their first
// sub-entry.
void TForm_BM7::NavMainClick(int entry) {
    if (!Image_Schnellzugriff->Enabled()) return;
    const TNavEntry& e = Nav_MainEntries()[static_cast<std::size_t>(entry - 1)];
    Nav_SelectMainEntry(entry);
    if (entry == 2) Nav_MarkSubEntry(Label_BreadNavi_Uninstall[1]);
    if (entry == 5) Nav_MarkSubEntry(Label_BreadNavi_Toolbars[1]);
    // Navigation always requests resizeable pages.
    if (const TFormClass* cls = PageClassOf(e.ModuleCode)) ChangeModule(cls, true);
    // The start entry's empty keyword keeps the last one.
    if (*e.HelpKeyword) LastHelpKeyword = e.HelpKeyword;
}

void TForm_BM7::NavSubEntryClick(Control* label) {
    if (!Image_Schnellzugriff->Enabled()) return;
    Nav_MarkSubEntry(label);
    // The switch to the entry's page may still be pending: a page hears only of its own
    // entry's sub-entries.
    if (!CurrentModuleForm) return;
    // A sub-entry of another group gives 0, and the page is not told.
    if (int subEntry = ChosenSubEntry()) CurrentModuleForm->BreadNavi_SubEntryChosen(subEntry);
}

// Marks the tool's label and switches to its page; the chosen main entry is not changed here.
void TForm_BM7::NavToolsClick(int index) {
    if (!Image_Schnellzugriff->Enabled()) return;
    auto idx = static_cast<std::size_t>(index);
    Nav_MarkSubEntry(Label_BreadNavi_Tools[idx]);
    if (const TFormClass* cls = PageClassOf(Nav_ToolsEntries()[idx].second)) ChangeModule(cls, true);
}

// Nothing happens without a dialog. Language and skin folder name are read before the dialog and
// compared with the registry values afterwards; the notice shows when a non-empty value differs.
// The skin name is the folder path's last part, or the whole path when it has no backslash. The
// page is told in any case.
void TForm_BM7::OptionsClick() {
    if (!ShowOptionsDialog) return;
    std::wstring language = g_InterfaceLanguage;
    std::wstring skinName = Skin_Folder().substr(Skin_Folder().find_last_of(L'\\') + 1);
    ShowOptionsDialog();
    std::wstring options = OPTIONS_KEY;
    std::wstring forced = Reg_ReadString(HKEY_LOCAL_MACHINE, options, L"ForceLanguage_LCID");
    std::wstring useSkin = Reg_ReadString(HKEY_LOCAL_MACHINE, options, L"UseSkin");
    if ((!useSkin.empty() && useSkin != skinName) || (!forced.empty() && forced != language))
        Show_Info(MESSAGEHTML_OPTIONS_SKINORLANG_CHANGED);
    if (CurrentModuleForm) CurrentModuleForm->OptionsChanged();
}

// ---------------------------------------------------------------- window messages

void TForm_BM7::FormShow() {
    // Runs once, and not at all when closing has begun.
    if (firstShowDone_ || g_ApplicationClosing) return;
    firstShowDone_ = true;
    HWND h = Handle();
    ::SetForegroundWindow(h);
    ::BringWindowToTop(h);
    DebugLine(L"MainForm -> OnShow Done");
    // Starts the one delayed redraw.
    VurnThreadTimer_Redraw->SetEnabled(true);
}

// Raises both flags first so work that polls them sees the stop, then asks the page to stop its
// work and downloads; the page itself stays until CompleteClose.
void TForm_BM7::FormCloseQuery() {
    g_ApplicationClosing = true;
    g_AbortFlag = true;
    ::Sleep(50);
    if (!CurrentModuleForm) return;
    CurrentModuleForm->RequestStop();
    CurrentModuleForm->AbortDownload();
    CurrentModuleForm->StopWorkBeforeClose();
}

// False while the page is busy, leaving the close pending; true once done, also on repeated calls.
// Order: flags, switcher stopped so no switch follows, redraw timer off, page closed and freed,
// IPC reference cleared, window hidden.
bool TForm_BM7::CompleteClose() {
    if (closed_) return true;
    if (CurrentModuleForm && CurrentModuleForm->Busy()) {
        closePending_ = true;
        g_ApplicationClosing = true;
        return false;
    }
    closed_ = true;
    closePending_ = true;
    g_ApplicationClosing = true;
    switcher_.StopAndJoin();
    VurnThreadTimer_Redraw->SetEnabled(false);
    if (CurrentModuleForm) {
        CurrentModuleForm->Close();
        CurrentModuleForm.reset();
        CurrentModuleClass = nullptr;
    }
    DebugLine(L"BM15: FormClose");
    MainIpcRef().Set(nullptr);
    Hide();
    return true;
}

// Draws the one-pixel frame in window coordinates around the whole window; the null brush leaves
// the inside untouched. It is drawn after paints, size changes and non-client messages so nothing
// covers it.
void TForm_BM7::MainWindow_DrawBorder() {
    HWND h = HandleIfCreated();
    if (!h) return;
    WholeWindowDC dc(h);
    if (!dc.get()) return;
    RECT r;
    ::GetWindowRect(h, &r);
    zq::unique_hgdiobj pen(::CreatePen(PS_SOLID, 1, MAINWINDOW_FRAME_COLOR));
    SelectedObject selectedPen(dc.get(), pen.get());
    SelectedObject noFill(dc.get(), ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc.get(), 0, 0, r.right - r.left, r.bottom - r.top);
}

// Default hit result unless a resizeable page is shown in a normal window; then a band two pixels
// wide on each edge gives the resize codes, corners winning since they are tested last. Example: a
// point at x = L + W, y = T + 1 gives HTTOPRIGHT. Client sizes serve as window sizes because the
// popup has no system frame.
LRESULT TForm_BM7::HitTest(LPARAM lp) {
    HWND h = Handle();
    LRESULT hit = ::DefWindowProcW(h, WM_NCHITTEST, 0, lp);
    if (::IsZoomed(h) || !CurrentModuleForm_resizeable) return hit;
    RECT wr;
    ::GetWindowRect(h, &wr);
    // Screen coordinates are signed 16-bit values, negative on monitors left of or above the
    // primary one.
    int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
    int L = wr.left, T = wr.top, W = ClientWidth(), H = ClientHeight();
    bool left = x == L || x == L + 1, right = x == L + W - 1 || x == L + W;
    bool top = y == T || y == T + 1, bottom = y == T + H || y == T + H - 1;
    if (left) hit = HTLEFT;
    if (right) hit = HTRIGHT;
    if (top) hit = HTTOP;
    if (bottom) hit = HTBOTTOM;
    if (left && top) hit = HTTOPLEFT;
    if (left && bottom) hit = HTBOTTOMLEFT;
    if (right && top) hit = HTTOPRIGHT;
    if (right && bottom) hit = HTBOTTOMRIGHT;
    return hit;
}

bool TForm_BM7::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_CLOSE:
        // Always allowed. The window goes once the outermost loop has control again, so
        // a page whose loop is pumping messages now returns first.
        if (!closePending_) {
            closePending_ = true;
            FormCloseQuery();
        }
        ::PostMessageW(HandleIfCreated(), WM_NULL, 0, 0);
        result = 0;
        return true;
    case WM_NCHITTEST:
        result = HitTest(lp);
        return true;
    // No default work: only the frame is drawn, and 1 lets activation change.
    case WM_NCPAINT:
    case WM_NCACTIVATE:
        MainWindow_DrawBorder();
        result = 1;
        return true;
    // Painted by the base class or, if it does not handle the message, by the default procedure;
    // the frame is then drawn on top.
    case WM_PAINT: {
        bool handled = Form::HandleMessage(msg, wp, lp, result);
        if (!handled) {
            result = ::DefWindowProcW(HandleIfCreated(), msg, wp, lp);
            handled = true;
        }
        MainWindow_DrawBorder();
        return handled;
    }
    case WM_SIZE: {
        bool handled = Form::HandleMessage(msg, wp, lp, result);
        // Before set-up the controls are not yet laid out for the skin, so size changes skip the
        // layout.
        if (setUpDone_) {
            LayoutHeader();
            LayoutHost();
            Update_MaximizeButtons_and_Sizegrip();
        }
        MainWindow_DrawBorder();
        return handled;
    }
    // A maximised window fills the work area but is one pixel shorter; resizeable pages also get
    // the least tracking size.
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        mm->ptMaxPosition = {work.left, work.top};
        mm->ptMaxSize = {work.right - work.left, work.bottom - work.top - 1};
        if (CurrentModuleForm_resizeable) mm->ptMinTrackSize = {kMinResizeableWidth, kMinResizeableHeight};
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN: {
        // A press on no control, such as the empty header, moves the window.
        POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        if (!ControlAtPos(pt)) {
            StartWindowMove();
            result = 0;
            return true;
        }
        break;
    }
    // F1 opens the same topic as the help menu item.
    case WM_HELP:
        MenuItem_help_Help->Click();
        result = TRUE;
        return true;
    case WM_ENABLE:
        // A modal dialog (the options, a message) disables the window: the header button's
        // tip that led to it must not stay in front of it.
        ToolTips_Header.SetActive(wp != FALSE);
        break;
    case WM_UPDATE_HEADER_TIPS:
        ApplyHeaderTips();
        result = 0;
        return true;
    // Forwarded to the current page; ignored when no page is shown.
    case WM_ZQ_GUARD_STATE_CHANGED:
        if (CurrentModuleForm) CurrentModuleForm->GuardStateChanged();
        result = 0;
        return true;
    default:
        break;
    }
    return Form::HandleMessage(msg, wp, lp, result);
}

// The outermost loop: a quit message or close request is carried out only once CompleteClose
// succeeds; until then the loop keeps dispatching, and LongRunEnded posts WM_NULL to bring it back
// to the check. A close without quit message returns 0. Example: quit code 3 while the page is
// busy waits, then returns 3.
int Application_Run(TForm_BM7& form) {
    MSG m;
    int quitCode = -1;
    for (;;) {
        // A page whose long run still lives (a nested dialog's loop brought us here) ends
        // it first; its end posts a message that brings the loop back.
        if ((form.ClosePending() || quitCode >= 0) && form.CompleteClose()) return quitCode >= 0 ? quitCode : 0;
        BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
        if (r == 0) {
            quitCode = static_cast<int>(m.wParam);
            continue;
        }
        // -1 means GetMessage failed; the loop then ends with 1.
        if (r == -1) return 1;
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}
