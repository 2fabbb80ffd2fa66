// Helpers of the main program's tests: the default skin of the build, answering the
// modal dialogs that a test opens, and a host for module pages tested on their own.
#pragma once

#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "SkinAll.h"
#include "controls/controls_test_support.h"
#include "global_Module.h"
#include "stripeskins.h"

#include <functional>
#include <string>
#include <vector>

namespace zqtest {

// Uses the build's default skin while it lives.
class UseDefaultSkin {
public:
    UseDefaultSkin() : old_(zq::ui::Skin_Folder()) {
        zq::ui::Skin_SetFolder(DefaultSkin());
        zq::ui::Stripe().LoadFromStripeFile(DefaultSkin() + L"\\stripe.png");
    }
    ~UseDefaultSkin() { zq::ui::Skin_SetFolder(old_); }
    UseDefaultSkin(const UseDefaultSkin&) = delete;
    UseDefaultSkin& operator=(const UseDefaultSkin&) = delete;

private:
    std::wstring old_;
};

// The build's shipped language file (e.g. "en-us") fills the message table and
// translates every window made while it lives; the German defaults come back afterwards.
class UseShippedLanguage {
public:
    explicit UseShippedLanguage(const std::wstring& name) {
        Messages_ResetToDefaults();
        Lang_LoadMessages(OutDir() + L"\\translation", name);
    }
    ~UseShippedLanguage() { Messages_ResetToDefaults(); }
    UseShippedLanguage(const UseShippedLanguage&) = delete;
    UseShippedLanguage& operator=(const UseShippedLanguage&) = delete;
    bool Loaded() const { return Lang_Instance() != nullptr; }
};

// Answers every modal form shown while it lives.
class AnswerDialogs {
public:
    explicit AnswerDialogs(std::function<void(zq::ui::Form&)> answer) {
        zq::ui::Form_SetModalShownHook(std::move(answer));
    }
    ~AnswerDialogs() { zq::ui::Form_SetModalShownHook({}); }
    AnswerDialogs(const AnswerDialogs&) = delete;
    AnswerDialogs& operator=(const AnswerDialogs&) = delete;
};

// A host for a page under test: it records, in order, what the page asked for and
// answers every question with `Answer`. Its places are scratch ones (an options key of
// its own below HKEY_CURRENT_USER, folders below the test's temp folder); a test changes
// them before it makes the page.
class RecordingHost : public TModuleHost {
public:
    RecordingHost() {
        PagePlaces.OptionsRoot = HKEY_CURRENT_USER;
        PagePlaces.OptionsKey = L"Software\\ZQ7Tests\\RecordingHost\\Options";
        wchar_t temp[MAX_PATH + 1] = {};
        DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        PagePlaces.TempFolder.assign(temp, n > MAX_PATH ? 0 : n);
        PagePlaces.DataFolder = PagePlaces.TempFolder + L"zq7-host-data";
        PagePlaces.LogsFolder = PagePlaces.DataFolder + L"\\logs";
        PagePlaces.OldLogsFolder = PagePlaces.DataFolder + L" 5\\logs";
        PagePlaces.RawLogsFolder = PagePlaces.DataFolder + L"\\logs_raw";
        PagePlaces.BackupsFolder = PagePlaces.DataFolder + L"\\Backups";
        PagePlaces.ProgramFolder = PagePlaces.DataFolder + L"\\program";
    }

    int Answer = 6;
    bool CheckResult = false;  // what the remember box of AskYesOrNo_Custom returns
    int SubEntry = 0;          // what ChosenSubEntry reports
    std::vector<std::wstring> Calls;
    TPagePlaces PagePlaces;
    bool Closing = false;  // what ApplicationClosing reports
    // The services' answers, where a test needs them; unset: the shell open only records,
    // the file dialogs are cancelled, the warning says yes, the rating dialog is cancelled
    // and the uninstall run ends at its confirm step.
    std::function<void(const std::wstring& target)> Opened;
    std::function<std::wstring(const std::wstring& description, const std::wstring& extension)> SaveFile;
    std::function<std::vector<std::wstring>()> OpenFiles;
    std::function<bool(const std::wstring& top)> Warning;
    std::function<int(const std::wstring& objectName, uint32_t votes)> Rating;
    std::function<bool(WorkContext&, const UninstallNodeList&, const TTreeData_Uninstall*)> UninstallRun;
    int LongRunsEnded = 0;

    int AskYesOrNo(const std::wstring& html, int) override {
        Calls.push_back(L"ask: " + html);
        return Answer;
    }
    int AskYesOrNo_Custom(const std::wstring& html, const std::wstring&, int, int, bool, bool& checkResult) override {
        Calls.push_back(L"ask: " + html);
        checkResult = CheckResult;
        return Answer;
    }
    void Show_Info(const std::wstring& html) override { Calls.push_back(L"info: " + html); }
    void Show_Warning(const std::wstring& html) override { Calls.push_back(L"warning: " + html); }
    void Show_Error(const std::wstring& html) override { Calls.push_back(L"error: " + html); }
    void Show_CustomMessage(const std::wstring& html, int) override { Calls.push_back(L"message: " + html); }
    void OpenModule(const std::wstring& code) override { Calls.push_back(L"open: " + code); }
    void ShowMainmenu() override { Calls.push_back(L"main menu"); }
    void ShowOptions() override { Calls.push_back(L"options"); }
    // The navigation captions: "Entry <code>" unless a test gives the window's own.
    std::function<std::wstring(const std::wstring& code)> Captions;
    std::wstring NavigationCaption(const std::wstring& code) const override {
        return Captions ? Captions(code) : L"Entry " + code;
    }
    int ChosenSubEntry() const override { return SubEntry; }
    void EnableDisable_Modulwechsel(bool enable) override {
        switching_ = enable;
        Calls.push_back(enable ? L"unlock" : L"lock");
    }
    bool Modulwechsel_Enabled() const override { return switching_; }
    void LongRunEnded(TModuleForm&) override {
        ++LongRunsEnded;
        Calls.push_back(L"long run ended");
    }
    bool ApplicationClosing() const override { return Closing; }
    const TPagePlaces& Places() const override { return PagePlaces; }
    void ShellOpen(const std::wstring& target) override {
        Calls.push_back(L"shell open: " + target);
        if (Opened) Opened(target);
    }
    void OpenInRegEdit(const std::wstring& key) override { Calls.push_back(L"regedit: " + key); }
    void ShowFileProperties(const std::wstring& file) override { Calls.push_back(L"properties: " + file); }
    std::wstring AskSaveFile(const std::wstring& description, const std::wstring& extension) override {
        Calls.push_back(L"save file: " + description + L" (" + extension + L")");
        return SaveFile ? SaveFile(description, extension) : std::wstring();
    }
    std::vector<std::wstring> AskOpenFiles(const std::wstring& description, const std::wstring& pattern,
                                           const std::wstring& initialFolder) override {
        Calls.push_back(L"open files: " + description + L" (" + pattern + L") in " + initialFolder);
        return OpenFiles ? OpenFiles() : std::vector<std::wstring>();
    }
    bool AskWarning(const std::wstring& top, const std::wstring&, const std::wstring&) override {
        Calls.push_back(L"warning question: " + top);
        return Warning ? Warning(top) : true;
    }
    int AskRating(const std::wstring& objectName, uint32_t votes) override {
        Calls.push_back(L"rating: " + objectName + L" (" + std::to_wstring(votes) + L")");
        return Rating ? Rating(objectName, votes) : RATING_DIALOG_CANCELLED;
    }
    bool StartUninstallRun(WorkContext& work, const UninstallNodeList& list,
                           const TTreeData_Uninstall* selected) override {
        Calls.push_back(L"uninstall run");
        return UninstallRun ? UninstallRun(work, list, selected) : false;
    }

private:
    bool switching_ = true;
};

} // namespace zqtest
