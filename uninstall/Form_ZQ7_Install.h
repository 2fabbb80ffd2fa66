// The install page: a setup file dropped on the page (or on the main window while the
// page is shown) or picked with "Durchsuchen" is handed to the logger program ZQ7Log,
// which runs the setup and records it. The page itself records nothing.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "ui_stdctrls.h"

#include <functional>
#include <string>
#include <vector>

class TForm_ZQ7Install : public TModuleForm {
public:
    explicit TForm_ZQ7Install(TModuleHost& host);
    ~TForm_ZQ7Install() override;
    std::wstring ClassName() const override { return L"TForm_ZQ7Install"; }

    zq::ui::THTMLabel* HTMLabel1 = nullptr;
    zq::ui::TPanel* Panel_NothingDoneYet = nullptr;
    zq::ui::TImage* Image_NothingDoneYet = nullptr;
    zq::ui::THTMLabel* HTMLabel_InstallPanel = nullptr;
    zq::ui::TVurnButton* VurnButton_Options = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    // Never shown: they carry the page's own messages through the form's translation.
    zq::ui::TLabel* Label_AskDroppedFiles = nullptr;
    zq::ui::TLabel* Label_LoggerNotStarted = nullptr;

    // The logger program; the program folder's ZQ7Log.exe unless a test points elsewhere.
    std::wstring LoggerProgram;
    // Whether dropped files are started only after the user agreed. Set when this program
    // runs above medium integrity: then the drop may come from a less trusted program
    // through the opened message filter, and the setup would run with our rights.
    bool AskBeforeStartingDroppedFiles = false;
    // The open dialog: the chosen files, empty when cancelled. Tests replace it.
    std::function<std::vector<std::wstring>(HWND owner, const std::wstring& startFolder)> PickSetupFiles;

    // Hands one setup file to the logger (shell "open", the path as one quoted
    // parameter); a failure is reported through the host.
    void StartLogger(const std::wstring& setupFile);
    // What a drop on the page or the main window does: every dropped name that is not a
    // folder goes to the logger; the drop is released.
    void FilesDropped(HDROP drop);
    // What the "Durchsuchen" button does.
    void BrowseForSetups();
    // The folder the open dialog starts in (the last chosen file's folder, with its "\").
    const std::wstring& LastFolder() const { return lastFolder_; }
    // The main window the page listens on while it exists (null before its window exists).
    HWND HookedMainWindow() const { return mainWindow_; }

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    void HandleCreated() override;
    void BoundsChanged() override;

private:
    static LRESULT CALLBACK MainWindowHook(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);
    // Each page is its own subclass, so one page going never unhooks another.
    UINT_PTR hook_id() const { return reinterpret_cast<UINT_PTR>(this); }
    void HookMainWindow();
    void UnhookMainWindow();
    void CentreDropPanel();

    std::wstring lastFolder_;
    HWND mainWindow_ = nullptr;
};

// Integrity of this process above medium (an elevated administrator or a service).
bool Process_RunsAboveMediumIntegrity();
// Lets WM_DROPFILES and its companion 0x0049 through the user-interface privilege
// isolation, so that an Explorer without elevation can drop on the elevated program.
// False where the system has no such filter (before Vista) or refused.
bool AllowDropsFromLowerIntegrity();
