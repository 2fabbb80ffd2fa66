// The module catalogue: every module page registers its class here under its module code,
// and the main window opens pages by that code only. Also all that a page and the window
// hosting it know of each other: the page's base class and the host interface.
#pragma once

#include "ui_component.h"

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

// What a page may ask of the window that hosts it; the main window is the one real host,
// page tests bring their own. All calls on the user-interface thread.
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
    virtual void EnableDisable_Modulwechsel(bool enable) = 0;
    virtual bool Modulwechsel_Enabled() const = 0;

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
};

// What the main window needs to make a page: its module code and a factory.
struct TFormClass {
    std::wstring Code;
    std::function<std::unique_ptr<TModuleForm>(TModuleHost& host)> Create;
};

// The page classes, by module code. A page joins the navigation when its class is
// registered here and the navigation has an entry for its code.
class TModuleClassTable {
public:
    // A later registration under the same code replaces the earlier one.
    void Register(const TFormClass& cls) { classes_[cls.Code] = &cls; }
    void Unregister(const TFormClass& cls) {
        auto it = classes_.find(cls.Code);
        if (it != classes_.end() && it->second == &cls) classes_.erase(it);
    }
    const TFormClass* Find(const std::wstring& code) const {
        auto it = classes_.find(code);
        return it == classes_.end() ? nullptr : it->second;
    }
    // Every registered class, by code.
    std::vector<const TFormClass*> All() const {
        std::vector<const TFormClass*> all;
        for (const auto& [code, cls] : classes_) all.push_back(cls);
        return all;
    }

private:
    std::map<std::wstring, const TFormClass*> classes_;
};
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
// ignores it.
struct TDialogClass {
    std::wstring ClassName;
    std::function<std::unique_ptr<zq::ui::Form>(TModuleHost& host)> Create;
};
class TDialogClassTable {
public:
    void Register(const TDialogClass& cls) { classes_[cls.ClassName] = &cls; }
    void Unregister(const TDialogClass& cls) {
        auto it = classes_.find(cls.ClassName);
        if (it != classes_.end() && it->second == &cls) classes_.erase(it);
    }
    const TDialogClass* Find(const std::wstring& className) const {
        auto it = classes_.find(className);
        return it == classes_.end() ? nullptr : it->second;
    }
    std::vector<const TDialogClass*> All() const {
        std::vector<const TDialogClass*> all;
        for (const auto& [name, cls] : classes_) all.push_back(cls);
        return all;
    }

private:
    std::map<std::wstring, const TDialogClass*> classes_;
};
TDialogClassTable& Module_Dialogs();

template <class Dialog>
class TDialogRegistration {
public:
    explicit TDialogRegistration(const wchar_t* className)
        : cls_{className, [](TModuleHost& host) -> std::unique_ptr<zq::ui::Form> {
                   if constexpr (std::is_constructible_v<Dialog, TModuleHost&>)
                       return std::make_unique<Dialog>(host);
                   else {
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
