// The module catalogue: every module page registers its class here under its module code,
// and the main window opens pages by that code only. Also all that a page and the window
// hosting it know of each other: the page's base class with its long-run scope, and the
// host with the services it offers pages.
#pragma once

#include "ui_component.h"
#include "work_context.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The module codes of the pages the navigation opens. Upper case, as registry backups and
// statistics name the modules; the overview, install, apps, snapshots and tools pages
// have codes of their own only here.
inline constexpr wchar_t MODULE_START[] = L"START";
inline constexpr wchar_t MODULE_UNINSTALL[] = L"UNINSTALL";
inline constexpr wchar_t MODULE_INSTALL[] = L"INSTALL";
inline constexpr wchar_t MODULE_APPS[] = L"APPS";
inline constexpr wchar_t MODULE_TOOLBARS[] = L"TOOLBARS";
inline constexpr wchar_t MODULE_SNAPSHOTS[] = L"SNAPSHOTS";
inline constexpr wchar_t MODULE_TOOLS[] = L"TOOLS";
inline constexpr wchar_t MODULE_DC[] = L"DC";
inline constexpr wchar_t MODULE_RC[] = L"RC";
inline constexpr wchar_t MODULE_IC[] = L"IC";
inline constexpr wchar_t MODULE_ST[] = L"ST";
inline constexpr wchar_t MODULE_SM[] = L"SM";
inline constexpr wchar_t MODULE_UNDELETER[] = L"UNDELETER";
inline constexpr wchar_t MODULE_FA[] = L"FA";
inline constexpr wchar_t MODULE_BACKUPS[] = L"BACKUPS";
// The page shown for an entry whose code has no page class of its own.
inline constexpr wchar_t MODULE_NOT_AVAILABLE[] = L"NOTAVAILABLE";

// What a module is called and shown as wherever its code turns up (backups, statistics,
// the tools page). Codes are compared exactly; an unknown code has an empty name, the
// icon cell 255 and an empty description. The texts follow the current language.
std::wstring Module_DisplayName(const std::wstring& moduleCode);
// The module's icon cell in the stripe.
int Module_StripeIndex(const std::wstring& moduleCode);
// HTML text for the module's label.
std::wstring Module_Description(const std::wstring& moduleCode);

struct TTreeData_Uninstall;
struct UninstallNodeList;
class TModuleForm;
class TModuleHost;

// Where pages read and write. The main window hands out the product's own; page tests
// give scratch places before the page is made, so a constructor may read them.
struct TPagePlaces {
    HKEY OptionsRoot = HKEY_LOCAL_MACHINE;
    std::wstring OptionsKey;     // the settings of every page (the options key)
    std::wstring DataFolder;     // common documents + "\Quorvane\Quorvane Tidewell"
    std::wstring LogsFolder;     // DataFolder + "\logs"
    std::wstring OldLogsFolder;  // the older version's logs (read, never created)
    std::wstring RawLogsFolder;  // DataFolder + "\logs_raw"
    std::wstring BackupsFolder;  // the program folder's "Backups"
    std::wstring ProgramFolder;  // the shipped definitions ("data") and the reports written beside the program
    std::wstring TempFolder;     // with final "\"

    // The product's own: the options key, the folders the start-up set and the user's temp.
    static TPagePlaces Product();
};

// The rating dialog's answer when it was closed without a vote.
inline constexpr int RATING_DIALOG_CANCELLED = 99;

// Dialogs that one area offers the pages of every area through their host (the uninstall
// run, the rating dialog). The area's unit fills its slot from a static object, as pages
// register; the main window's services call the slot, so the window knows no area.
struct TAreaDialogs {
    std::function<bool(TModuleHost& host, WorkContext& work, const UninstallNodeList& list,
                       const TTreeData_Uninstall* selected)>
        UninstallRun;
    std::function<int(const std::wstring& objectName, uint32_t votes)> Rating;
    std::function<bool(const std::wstring& top, const std::wstring& middle, const std::wstring& bottom)> Warning;
};
TAreaDialogs& Module_AreaDialogs();

// What a page may ask of the window that hosts it; the main window is the one real host,
// page tests bring their own (tests/app/app_test_support.h). All calls on the
// user-interface thread.
class TModuleHost {
public:
    // Message dialogs with the application title as caption. The questions answer 6 (yes)
    // or 7 (no); `defaultAnswer` is one of the two.
    virtual int AskYesOrNo(const std::wstring& html, int defaultAnswer) = 0;
    virtual int AskYesOrNo_Custom(const std::wstring& html, const std::wstring& checkText, int stripeIndex,
                                  int defaultAnswer, bool showCheckBox, bool& checkResult) = 0;
    virtual void Show_Info(const std::wstring& html) = 0;
    virtual void Show_Warning(const std::wstring& html) = 0;
    virtual void Show_Error(const std::wstring& html) = 0;
    virtual void Show_CustomMessage(const std::wstring& html, int stripeIndex) = 0;
    // A notice with an OK button and a "do not show again" box, whose state comes back in
    // `remember`. Hosts without a dialog of their own ask through AskYesOrNo_Custom.
    virtual void Show_MessageWithRemember(const std::wstring& html, const std::wstring& rememberText, int stripeIndex,
                                          bool& remember) {
        AskYesOrNo_Custom(html, rememberText, stripeIndex, 6, true, remember);
    }

    // Module switch. Every request is carried out later, so a page may ask from inside its
    // own handlers; it is freed only after they have returned.
    // Opens the module as its navigation entry does when clicked (switch lock included).
    virtual void OpenModule(const std::wstring& moduleCode) = 0;
    // The back buttons' request.
    virtual void ShowMainmenu() = 0;
    // The options dialog, as the header's options button shows it.
    virtual void ShowOptions() = 0;
    // The caption of the module's navigation entry (empty for a module without one).
    virtual std::wstring NavigationCaption(const std::wstring& moduleCode) const = 0;
    // The marked sub-entry of the hosted page's navigation entry, 1 to 6 (the list
    // filter of the programs and add-ons pages); 0 while none of them is marked.
    virtual int ChosenSubEntry() const = 0;

    // Switch lock: while a page scans or deletes, no navigation click does anything.
    // Pages take it through their long-run scope (TModuleForm::TLongRun), not directly.
    virtual void EnableDisable_Modulwechsel(bool enable) = 0;
    virtual bool Modulwechsel_Enabled() const = 0;
    // The page's outermost long-run scope has ended: a switch or close that waited for it
    // goes ahead now.
    virtual void LongRunEnded(TModuleForm& page) = 0;
    // The window is closing (set by the close request, before the page is freed).
    virtual bool ApplicationClosing() const = 0;

    // ---- services of the product
    virtual const TPagePlaces& Places() const = 0;
    // The shell's "open" of a file, folder or web address; a failure is shown to the user.
    virtual void ShellOpen(const std::wstring& target) = 0;
    // The registry editor, opened at the key ("HKEY_CURRENT_USER\\Software\\..."): it starts at
    // the key it last showed, which is the console user's setting.
    virtual void OpenInRegEdit(const std::wstring& key) = 0;
    // The shell's properties dialog of a file.
    virtual void ShowFileProperties(const std::wstring& file) = 0;
    // The save dialog for one file type ("Text files" and "txt"): the chosen file, or empty
    // when cancelled.
    virtual std::wstring AskSaveFile(const std::wstring& description, const std::wstring& extension) = 0;
    // The open dialog for several existing files of one type ("Logs" and "*.log"), starting
    // in the folder: the chosen files, none when cancelled.
    virtual std::vector<std::wstring> AskOpenFiles(const std::wstring& description, const std::wstring& pattern,
                                                   const std::wstring& initialFolder) = 0;
    // The three-part yes/no warning (removing updates or system components): true for yes.
    virtual bool AskWarning(const std::wstring& top, const std::wstring& middle, const std::wstring& bottom) = 0;
    // The rating dialog of an entry with its votes so far: 1 to 5, or RATING_DIALOG_CANCELLED.
    virtual int AskRating(const std::wstring& objectName, uint32_t votes) = 0;
    // The uninstall run over the checked entries of the list, `selected` the entry shown
    // when none is checked, inside the asking page's long run; true when the user went past
    // its confirm step.
    virtual bool StartUninstallRun(WorkContext& work, const UninstallNodeList& list,
                                   const TTreeData_Uninstall* selected) = 0;

protected:
    ~TModuleHost() = default;
};

// Base of every module page. The host creates the page, places it in its host panel and
// frees it at the next switch; it tells the page what happens through these virtuals,
// each of which does nothing unless the page needs it.
class TModuleForm : public zq::ui::Form {
public:
    explicit TModuleForm(TModuleHost& host) : host_(host) {}

    TModuleHost& Host() const { return host_; }

    // One long piece of work of the page (a scan, a deletion, a re-read), run on the
    // user-interface thread:
    //     TLongRun run(*this);
    //     engine_.Scan(run.Work());
    // While the outermost scope lives, module switching is locked and the page is busy: a
    // switch already asked for (by the page itself or before the lock) waits until the
    // scope ends, and so does the freeing of the page when the window closes. Work() pumps
    // window messages and answers whether to stop from the program's abort flag and the
    // page's stop flag, which the close sets.
    class TLongRun {
    public:
        explicit TLongRun(TModuleForm& page);
        ~TLongRun();
        TLongRun(const TLongRun&) = delete;
        TLongRun& operator=(const TLongRun&) = delete;
        WorkContext& Work() { return work_; }

    private:
        TModuleForm& page_;
        WorkContext work_;
        bool outermost_ = false;
        bool wasUnlocked_ = true;
    };
    // Whether a long-run scope of the page is alive.
    bool Busy() const { return longRuns_ > 0; }
    // Whether the page has done what it starts by itself once placed and shown: no long run
    // is alive and no thread timer it owns is switched on (a starter's first read, a
    // cleaner's automatic search, the undeleter's first search). A page whose later work
    // no timer of its own shows (a background thread) adds it here.
    virtual bool Settled() const;
    // Asks the page's running work to stop (the window is closing). The next outermost
    // scope starts with the flag cleared.
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }

    // Runs right after the page is placed in the host panel (before it is first shown).
    zq::ui::TNotifyEvent OnActivate;

    // The main window is closing; the program-wide abort flag is already set. Pages whose
    // work does not poll that flag stop it here (the undeleter's scan).
    virtual void StopWorkBeforeClose() {}
    // As above, for a running rating download (the service and autostart pages).
    virtual void AbortDownload() {}
    // The page uses the host panel's whole width, navigation edge to window edge.
    virtual bool WantsFullWidth() const { return false; }
    // The options dialog was closed.
    virtual void OptionsChanged() {}
    // The guard reported its start or end.
    virtual void GuardStateChanged() {}
    // A sub-entry (1 to 6) of this page's navigation entry was chosen.
    virtual void BreadNavi_SubEntryChosen(int /*subEntry*/) {}

private:
    TModuleHost& host_;
    int longRuns_ = 0;
    std::atomic<bool> stop_{false};
};

// What the main window needs to make a page: its module code and a factory.
struct TFormClass {
    std::wstring Code;
    std::function<std::unique_ptr<TModuleForm>(TModuleHost& host)> Create;
};

// Classes registered by a name of theirs (the page's module code, the dialog's class name).
// A second class under a name already taken is refused and remembered: the program reports
// it at start-up (Module_RegistrationErrors) instead of opening either by chance. The same
// class registered again is no clash.
template <class Class, std::wstring Class::*Key>
class TClassTable {
public:
    // False when refused.
    bool Register(const Class& cls) {
        auto [it, added] = classes_.emplace(cls.*Key, &cls);
        if (!added && it->second != &cls) {
            duplicates_.push_back(cls.*Key);
            return false;
        }
        return true;
    }
    // Only the registered class itself leaves; a refused one changes nothing.
    void Unregister(const Class& cls) {
        auto it = classes_.find(cls.*Key);
        if (it != classes_.end() && it->second == &cls) classes_.erase(it);
    }
    const Class* Find(const std::wstring& name) const {
        auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : it->second;
    }
    // Every registered class, by name.
    std::vector<const Class*> All() const {
        std::vector<const Class*> all;
        for (const auto& [name, cls] : classes_) all.push_back(cls);
        return all;
    }
    // The names that were registered a second time, in the order it happened.
    const std::vector<std::wstring>& Duplicates() const { return duplicates_; }
    void ClearDuplicates() { duplicates_.clear(); }

private:
    std::map<std::wstring, const Class*> classes_;
    std::vector<std::wstring> duplicates_;
};

// The page classes, by module code. A page joins the navigation when its class is
// registered here and the navigation has an entry for its code.
using TModuleClassTable = TClassTable<TFormClass, &TFormClass::Code>;
TModuleClassTable& Module_Pages();

// Registers a page class for as long as it lives. A page's unit holds one at namespace
// scope:
//     const TModulePageRegistration<TForm_DC> registration(MODULE_DC);
// and its library is linked whole into the program (zq_link_module_pages in CMake), so
// that the linker keeps the unit although nothing calls into it.
template <class Page>
class TModulePageRegistration {
public:
    explicit TModulePageRegistration(const wchar_t* code)
        : cls_{code, [](TModuleHost& host) -> std::unique_ptr<TModuleForm> { return std::make_unique<Page>(host); }} {
        Module_Pages().Register(cls_);
    }
    ~TModulePageRegistration() { Module_Pages().Unregister(cls_); }
    TModulePageRegistration(const TModulePageRegistration&) = delete;
    TModulePageRegistration& operator=(const TModulePageRegistration&) = delete;

private:
    TFormClass cls_;
};

// Dialogs (windows other than pages) whose designed texts the translation export writes.
// A dialog's unit registers it like a page:
//     const TDialogRegistration<TForm_ZQ7Protocoll> dialogRegistration(L"TForm_ZQ7Protocoll");
// The export makes each one with the main window as host; a dialog that takes no host
// ignores it, and one that works inside a page's run gets a work that does nothing.
struct TDialogClass {
    std::wstring ClassName;
    std::function<std::unique_ptr<zq::ui::Form>(TModuleHost& host)> Create;
};
using TDialogClassTable = TClassTable<TDialogClass, &TDialogClass::ClassName>;
TDialogClassTable& Module_Dialogs();

// What the start-up reports when two page or dialog classes claim one code or name: one
// line per clash, empty when the registrations are sound.
std::wstring Module_RegistrationErrors();

template <class Dialog>
class TDialogRegistration {
public:
    explicit TDialogRegistration(const wchar_t* className)
        : cls_{className, [](TModuleHost& host) -> std::unique_ptr<zq::ui::Form> {
                   if constexpr (std::is_constructible_v<Dialog, TModuleHost&>)
                       return std::make_unique<Dialog>(host);
                   else if constexpr (std::is_constructible_v<Dialog, TModuleHost&, WorkContext&>) {
                       // Made for its texts, never run: a work that neither pumps nor stops.
                       static WorkContext unattended = WorkContext::Unattended();
                       return std::make_unique<Dialog>(host, unattended);
                   } else {
                       (void)host;
                       return std::make_unique<Dialog>();
                   }
               }} {
        Module_Dialogs().Register(cls_);
    }
    ~TDialogRegistration() { Module_Dialogs().Unregister(cls_); }
    TDialogRegistration(const TDialogRegistration&) = delete;
    TDialogRegistration& operator=(const TDialogRegistration&) = delete;

private:
    TDialogClass cls_;
};
