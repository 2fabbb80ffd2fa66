// The main window: frameless, with its own header buttons, the navigation column and
// the host panel in which one module page lives at a time. Pages ask for a switch; the
// switcher thread carries it out later on the user-interface thread, so a page is never
// freed inside its own handler. The window is the pages' host: messages, module switch and
// switch lock, and it tells the hosted page what happens through the page's virtuals.
#pragma once

#include "HTMLabel.h"
#include "IPCClient.h"
#include "SkinAll.h"
#include "TolvekMouseImage3State.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "qrvnet.h"
#include "ui_component.h"
#include "ui_stdctrls.h"
#include "ui_tooltips.h"
#include "win_handles.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TForm_BM7;

// Program-wide state of the main program.
extern std::atomic<bool> g_ApplicationClosing;
// The maker's internet library (loaded at start, shut down once at the end).
QrvNetLibrary& QrvNet();
// The main window's handle for the IPC queue's handler (null while there is none).
MainIpcWindowRef& MainIpcRef();

inline constexpr wchar_t ZQ7_VERSION[] = L"7.00.10";
inline constexpr wchar_t ZQ7_TITLE[] = L"Quorvane Tidewell 7";
// The frame colour (red 42, green 46, blue 56), also the header band.
constexpr COLORREF MAINWINDOW_FRAME_COLOR = RGB(42, 46, 56);
constexpr int NAVI_WIDTH = 196;
constexpr int HEADER_HEIGHT = 36;

// ---------------------------------------------------------------- navigation layout

// The seven main entries (1..7) and their sub-entries, as laid out for one choice. A
// main entry's row is 48 pixels high, 32 while its sub-entries show right below it.
struct TNavLayout {
    std::array<int, 8> BigTop{};        // [1..7]
    std::array<int, 8> BigHeight{};     // [1..7]
    std::array<bool, 8> BigVisible{};   // [1..7]
    std::array<int, 7> UninstallTop{};  // [1..6], 0 = hidden
    std::array<int, 7> ToolbarsTop{};   // [1..6], 0 = hidden
    std::array<int, 8> ToolsTop{};      // DC, RC, IC, ST, SM, UNDELETE, FA, Backups; 0 = hidden
    int MarkerTop = -1;                 // -1: no marker
    int MarkerHeight = 0;               // the chosen row's height
};
// entry 0: nothing chosen yet. win8: the store-apps entry is shown.
TNavLayout Nav_ComputeLayout(int entry, bool win8);

// The module code and help keyword of each main entry (keyword empty: unchanged).
struct TNavEntry {
    const wchar_t* Label;
    const wchar_t* ModuleCode;
    const wchar_t* HelpKeyword;
};
const std::array<TNavEntry, 7>& Nav_MainEntries();
// Tools sub-entries: label name and module code.
const std::array<std::pair<const wchar_t*, const wchar_t*>, 8>& Nav_ToolsEntries();

// ---------------------------------------------------------------- switcher thread

class TMainMenuSwitcherThread {
public:
    TMainMenuSwitcherThread() = default;
    ~TMainMenuSwitcherThread() { StopAndJoin(); }
    TMainMenuSwitcherThread(const TMainMenuSwitcherThread&) = delete;
    TMainMenuSwitcherThread& operator=(const TMainMenuSwitcherThread&) = delete;

    // Starts the loop; syncWindow belongs to the user-interface thread.
    void Start(TForm_BM7* mainForm, HWND syncWindow);
    // Ends the loop and waits for it; messages sent to this thread meanwhile are served,
    // so a tick that waits for the user-interface thread cannot block the wait.
    void StopAndJoin();
    bool Running() const { return thread_.get() != nullptr; }

    void RequestMainMenu() { flag_ShowMainMenuNow = true; }
    // The last request stored before the next tick wins.
    void RequestModule(const TFormClass* cls, bool resizeable);

    std::atomic<TForm_BM7*> MainForm{nullptr};
    std::atomic<bool> flag_ShowMainMenuNow{false};
    std::atomic<bool> flag_ChangeModuleNow{false};

private:
    static DWORD WINAPI ThreadProc(void* self);
    void Execute();

    std::mutex requestLock_;
    const TFormClass* ChangeTo_FormClass = nullptr;
    bool ChangeTo_Resizeable = false;
    std::atomic<bool> terminated_{false};
    HWND syncWindow_ = nullptr;
    zq::unique_handle thread_;
};

// ---------------------------------------------------------------- main window

// A navigation label: text vertically centred in its row.
class TBreadNaviLabel : public zq::ui::TLabel {
public:
    TBreadNaviLabel();
    void PrepareLayout(HDC) override {}
    void Paint(HDC dc) override;
    // The caption is drawn as it is: an "&" in it marks no letter.
    wchar_t Accelerator() const override { return 0; }
};

class TForm_BM7 : public zq::ui::Form, public TModuleHost {
public:
    // The window's creation: every control with its designed text and position.
    TForm_BM7();
    ~TForm_BM7() override;
    std::wstring ClassName() const override { return L"TForm_BM7"; }

    // Set-up after the language and skin are chosen (once, before the first show).
    void Perform_EveryThingAfterOnCreate();
    void APPLY_Translation_and_Skin();
    void INIT_INTERNETMENU();
    void Update_MaximizeButtons_and_Sizegrip();

    // The host of the module pages.
    int AskYesOrNo(const std::wstring& html, int defaultAnswer) override;
    void Show_MessageWithRemember(const std::wstring& html, const std::wstring& rememberText, int stripeIndex,
                                  bool& remember) override;
    int AskYesOrNo_Custom(const std::wstring& html, const std::wstring& checkText, int stripeIndex, int defaultAnswer,
                          bool showCheckBox, bool& checkResult) override;
    void Show_Info(const std::wstring& html) override;
    void Show_Warning(const std::wstring& html) override;
    void Show_Error(const std::wstring& html) override;
    void Show_CustomMessage(const std::wstring& html, int stripeIndex) override;
    void OpenModule(const std::wstring& moduleCode) override;
    void ShowMainmenu() override;
    void ShowOptions() override;
    std::wstring NavigationCaption(const std::wstring& moduleCode) const override;
    int ChosenSubEntry() const override;
    void EnableDisable_Modulwechsel(bool enable) override;
    bool Modulwechsel_Enabled() const override;
    void LongRunEnded(TModuleForm& page) override;
    bool ApplicationClosing() const override;
    const TPagePlaces& Places() const override { return PagePlaces; }
    void ShellOpen(const std::wstring& target) override;
    void OpenInRegEdit(const std::wstring& key) override;
    void ShowFileProperties(const std::wstring& file) override;
    std::wstring AskSaveFile(const std::wstring& description, const std::wstring& extension) override;
    std::vector<std::wstring> AskOpenFiles(const std::wstring& description, const std::wstring& pattern,
                                           const std::wstring& initialFolder) override;
    bool AskWarning(const std::wstring& top, const std::wstring& middle, const std::wstring& bottom) override;
    int AskRating(const std::wstring& objectName, uint32_t votes) override;
    bool StartUninstallRun(WorkContext& work, const UninstallNodeList& list,
                           const TTreeData_Uninstall* selected) override;

    // Asks the switcher thread for the page (the navigation's own request).
    void ChangeModule(const TFormClass* cls, bool resizeable);

    // Run by the switcher thread's synchronised ticks.
    void ShowMainmenu_Real();
    void ChangeModule_Real(const TFormClass* cls, bool resizeable);

    // Navigation.
    void Nav_SelectMainEntry(int entry);
    void Nav_MarkSubEntry(zq::ui::Control* label);
    zq::ui::Control* NavLabel(const std::wstring& name) const;

    // Closing: the close query sets the flags at once; the window goes when the
    // outermost message loop regains control (a page's loop may still be running).
    bool ClosePending() const { return closePending_; }
    bool Closed() const { return closed_; }
    // Frees the page and hides the window; does nothing while the page's long run lives
    // (its end completes the close). True once closed.
    bool CompleteClose();

    // The switch that waits for the busy page's long run to end (null: none), and how many
    // switches had to wait so far.
    const TFormClass* WaitingSwitch() const { return waitingSwitch_; }
    int SwitchesHeldBack() const { return switchesHeldBack_; }

    // Where the hosted pages read and write (the product's own; tests point it elsewhere
    // before a page is made).
    TPagePlaces PagePlaces;

    // Public state of the main window.
    std::unique_ptr<TModuleForm> CurrentModuleForm;
    const TFormClass* CurrentModuleClass = nullptr;
    bool CurrentModuleForm_resizeable = false;
    zq::ui::Control* BreadNavi_Current_SubLabel = nullptr;
    int LastKnownPos_X = -1;
    int LastKnownPos_Y = -1;
    std::wstring LastHelpKeyword;
    int Current_MainNavi_Index = 0;

    // Controls.
    zq::ui::TPanel* Panel1 = nullptr;
    zq::ui::TPanel* Panel_BreadNavi = nullptr;
    zq::ui::TImage* Image_BreadNavi_Stretch = nullptr;
    zq::ui::TImage* Image_BreadNavi_Logo = nullptr;
    zq::ui::TImage* Image_BreadNavi_Down = nullptr;
    std::array<TBreadNaviLabel*, 8> Label_BreadNavi_Big{};     // [1..7]
    std::array<zq::ui::TImage*, 8> Image_BreadNavi{};          // [1..7]
    std::array<TBreadNaviLabel*, 7> Label_BreadNavi_Uninstall{}; // [1..6]
    std::array<TBreadNaviLabel*, 7> Label_BreadNavi_Toolbars{};  // [1..6]
    std::array<TBreadNaviLabel*, 8> Label_BreadNavi_Tools{};     // order of Nav_ToolsEntries
    zq::ui::TLabel* Label_Caption = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Close = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Maximize = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Minimize = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Help = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Options = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_IM = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Feedback = nullptr;
    zq::ui::TImage* Image_SizeGrip = nullptr;
    zq::ui::TImage* Image_Schnellzugriff = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_Help = nullptr;
    zq::ui::TMenuItem* MenuItem_help_Help = nullptr;
    zq::ui::TMenuItem* MenuItem_help_BetaReport = nullptr;
    zq::ui::TMenuItem* MenuItem_help_About = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_IM = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_Options = nullptr;
    zq::ui::TMenuItem* MenuItem_Options = nullptr;
    zq::ui::TPngImageList PngImageList_16{16, 16};
    zq::ui::TPngImageList ImageList_IM{16, 16};
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Redraw = nullptr;

    // The options dialog (it arrives with its own unit); null while there is none.
    std::function<void()> ShowOptionsDialog;
    // Opens a page of the maker's web site by its link-target name (tests record instead).
    std::function<void(const std::wstring& target)> OpenWebTarget;
    // The column shows the store-apps entry (Windows 8 and later).
    bool StoreAppsEntry = false;
    // The caption buttons' tips.
    zq::ui::TToolTips ToolTips_Header;
    // The skin pictures that were missing or unreadable at set-up (the program says so
    // once; the window draws replacements).
    std::vector<std::wstring> SkinProblems;

    TMainMenuSwitcherThread& SwitcherThread() { return switcher_; }

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    // A class of its own with the drop shadow that the system draws when the user's
    // settings have shadows on.
    const wchar_t* WindowClassName() const override;
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override;
    void PaintBackground(HDC dc, const RECT& rc) override;

private:
    // The creation's steps, in order.
    void CreateNavigationColumn();
    void CreateHeader();
    void CreateHostPanel();
    void CreateMenus();
    void CreateRedrawTimer();
    zq::ui::TImage& MakeImage(zq::ui::WinControl& parent, const wchar_t* name);
    TBreadNaviLabel* MakeNaviLabel(const std::wstring& name, const std::wstring& caption, int left, int height,
                                   int fontHeight);
    zq::ui::TTolvekMouseImage3State* MakeHeaderImage(const wchar_t* name);

    void FormShow();
    void FormCloseQuery();
    void MainWindow_DrawBorder();
    LRESULT HitTest(LPARAM lp);
    void LayoutHost();
    void LayoutHeader();
    void NavMainClick(int entry);
    void NavSubEntryClick(zq::ui::Control* label);
    void NavToolsClick(int index);
    void NavPageKey(zq::ui::Component* sender, WORD& key, zq::ui::TShiftState shift);
    const std::array<TBreadNaviLabel*, 7>* SubEntriesOf(const TFormClass* cls) const;
    void OptionsClick();
    void ShowMessageDialog(const std::wstring& html, int stripeIndex);
    void InfoMenuClick(int id);
    void InfoMenuButtonClick();
    void PopupMenuBelow(zq::ui::TTolvekMouseImage3State* img, zq::ui::TPopupMenu* menu);
    void FeedbackClick();
    void ApplyHeaderTips();
    // The three pictures of a caption button from the skin, or drawn replacements.
    void SetHeaderPictures(zq::ui::TTolvekMouseImage3State* img, zq::ui::TCaptionGlyph glyph, const wchar_t* normal,
                           const wchar_t* hover, const wchar_t* pressed, bool disabled = false);
    zq::ui::Bitmap32 LoadSkinPicture(const wchar_t* name);
    void MaximizeClick();
    void StartWindowMove();

    TMainMenuSwitcherThread switcher_;
    // A switch that arrived while the page was busy, carried out when its long run ends.
    const TFormClass* waitingSwitch_ = nullptr;
    bool waitingSwitchResizeable_ = false;
    int switchesHeldBack_ = 0;
    bool firstShowDone_ = false;
    bool setUpDone_ = false;
    bool closePending_ = false;
    bool closed_ = false;
};

// The outermost message loop of the main program: runs until the main window has
// closed (or WM_QUIT), completing a pending close whenever a dispatched message returns.
int Application_Run(TForm_BM7& form);
