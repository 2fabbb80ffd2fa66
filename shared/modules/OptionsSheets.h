// The options dialog's sheets come from the areas: each area registers a sheet set (its
// category, the place of its sheets among the category's, and a factory) and the dialog
// is the sum of the registered sets. A set's object builds its sheets into the dialog,
// keeps its named controls and loads and stores them. Also the building blocks the sheets
// share. The dialog itself (app/) knows the sets only through this table.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "settings.h"
#include "ui_component.h"
#include "ui_listview.h"
#include "ui_stdctrls.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Sizes of the sheets' area: lists take the sheet's width less the margins.
inline constexpr int kOptionsSheetWidth = 680;
inline constexpr int kOptionsListWidth = kOptionsSheetWidth - 40;

// The dialog the sheets are built into: its page control, where the settings live, its
// message dialogs, and the note of a setting that did not reach its store.
class TOptionsDialog : public zq::ui::Form {
public:
    // Where settings live (tests point them at scratch places).
    HKEY OptionsRoot = HKEY_LOCAL_MACHINE;
    std::wstring OptionsKey;
    std::wstring DataFolder;  // the program folder's "data"
    // Message dialogs (the main window's, once it exists).
    std::function<int(const std::wstring& html, int defaultAnswer)> AskYesOrNo;
    std::function<void(const std::wstring& html)> ShowInfo;
    std::function<void(const std::wstring& html)> ShowWarning;

    // The pages the sheets join.
    zq::ui::TPageControl* PageControl1 = nullptr;

    // Notes a setting that did not reach its store (the sheets call it while saving).
    virtual void Stored(bool ok, const std::wstring& setting) = 0;
};

// One area's sheets in one dialog. The constructor builds them (in tab order, which is
// also the order they join the page control).
class TOptionsSheets {
public:
    explicit TOptionsSheets(TOptionsDialog& form) : form_(form) {}
    virtual ~TOptionsSheets() = default;
    TOptionsSheets(const TOptionsSheets&) = delete;
    TOptionsSheets& operator=(const TOptionsSheets&) = delete;

    const std::vector<zq::ui::TTabSheet*>& Sheets() const { return sheets_; }

    // After the dialog was translated: texts composed from messages, lists of the system.
    virtual void Translated() {}
    // Controls from storage; a missing value keeps what the control shows.
    virtual void Load() {}
    // Controls to storage; what was not stored goes to the dialog's SaveFailures.
    virtual void Save() {}
    // The options key was just deleted by the reset button: put back the area's
    // defaults that do not live in the key.
    virtual void Reset() {}

protected:
    TOptionsDialog& Form() const { return form_; }
    HKEY Root() const { return form_.OptionsRoot; }
    const std::wstring& Key() const { return form_.OptionsKey; }

    // ---- building blocks; every control is owned by the dialog and named as designed
    zq::ui::TTabSheet& Sheet(zq::ui::TTabSheet*& member, const wchar_t* name, const wchar_t* caption);
    zq::ui::TLabel& Label(zq::ui::TTabSheet& sheet, const wchar_t* name, const wchar_t* caption, int left, int top,
                          int width = 600);
    zq::ui::TCheckBox& Check(zq::ui::TTabSheet& sheet, zq::ui::TCheckBox*& member, const wchar_t* name,
                             const wchar_t* caption, bool checked, int left, int top, int width = 620);
    // A box that edits a setting: named by it and showing its default until loaded.
    zq::ui::TCheckBox& Check(zq::ui::TTabSheet& sheet, zq::ui::TCheckBox*& member, const zq::TSetting<bool>& setting,
                             const wchar_t* caption, int left, int top, int width = 620);
    zq::ui::TRadioButton& Radio(zq::ui::TTabSheet& sheet, zq::ui::TRadioButton*& member, const wchar_t* name,
                                const wchar_t* caption, bool checked, int left, int top, int width = 620);
    template <typename Edit>
    Edit& EditBox(zq::ui::WinControl& parent, Edit*& member, const wchar_t* name, int left, int top, int width) {
        Edit& made = form_.Make<Edit>();
        made.Name = name;
        made.SetParent(&parent);
        made.SetBounds(left, top, width, 22);
        member = &made;
        return made;
    }
    zq::ui::TSpinEdit& Spin(zq::ui::TTabSheet& sheet, zq::ui::TSpinEdit*& member, const zq::TSetting<int>& setting,
                            int lowest, int highest, int left, int top);
    zq::ui::TListView& ListView(zq::ui::TTabSheet& sheet, zq::ui::TListView*& member, const wchar_t* name, int left,
                                int top, int width, int height, std::vector<zq::ui::TListColumn> columns);
    template <typename List>
    List& ListBox(zq::ui::TTabSheet& sheet, List*& member, const wchar_t* name, int left, int top, int width,
                  int height) {
        List& made = form_.Make<List>();
        made.Name = name;
        made.SetParent(&sheet);
        made.SetBounds(left, top, width, height);
        member = &made;
        return made;
    }
    zq::ui::TVurnButton& Button(zq::ui::WinControl& parent, zq::ui::TVurnButton*& member, const wchar_t* name,
                                const wchar_t* caption, int left, int top, int width = 130);

    // ---- storage of single controls under the options key
    void Read(zq::ui::TCheckBox& box, const zq::TSetting<bool>& setting, bool inverted = false) const;
    void Read(zq::ui::TSpinEdit& spin, const zq::TSetting<int>& setting) const;
    void Read(zq::ui::TEdit& edit, const zq::TSetting<std::wstring>& setting) const;
    void Read(zq::ui::TEdit& edit, const zq::TSecretSetting& setting) const;
    // Checks the button whose name the setting holds (any case); an unknown name changes nothing.
    void Read(const std::vector<zq::ui::TRadioButton*>& group, const zq::TSetting<std::wstring>& setting) const;
    // Each reports a failure under `shownAs`, the name the user knows the setting by.
    void Store(const zq::ui::TCheckBox& box, const zq::TSetting<bool>& setting, const std::wstring& shownAs,
              bool inverted = false);
    void Store(const zq::ui::TSpinEdit& spin, const zq::TSetting<int>& setting);
    void Store(const zq::ui::TEdit& edit, const zq::TSetting<std::wstring>& setting);
    void Store(const zq::ui::TEdit& edit, const zq::TSecretSetting& setting);
    // The checked button's name (the last, should several be); none checked stores nothing.
    void Store(const std::vector<zq::ui::TRadioButton*>& group, const zq::TSetting<std::wstring>& setting,
              const std::wstring& shownAs);

    void AddSheet(zq::ui::TTabSheet& sheet) { sheets_.push_back(&sheet); }

private:
    TOptionsDialog& form_;
    std::vector<zq::ui::TTabSheet*> sheets_;
};

// What the dialog needs to make an area's sheets.
struct TOptionsSheetSet {
    int Category = 0;   // its navigation button, 1 to 9
    std::wstring Name;  // unique within the category
    int TabOrder = 0;   // place of its sheets among the category's
    // Places among all sets when loading and when saving, so that the stores are read and
    // written in the same order whichever unit registers first.
    int LoadOrder = 0;
    int SaveOrder = 0;
    // Also loaded when the drive cleaner page asks for its part only.
    bool DriveCleanerPart = false;
    std::function<std::unique_ptr<TOptionsSheets>(TOptionsDialog& form)> Create;
};

class TOptionsSheetTable {
public:
    // A second set under a category and name already taken is a programming error: it
    // throws std::logic_error (at start-up, for the registrations of the units).
    void Register(const TOptionsSheetSet& set);
    void Unregister(const TOptionsSheetSet& set);
    // By category, then tab order.
    std::vector<const TOptionsSheetSet*> All() const;

private:
    std::map<std::pair<int, std::wstring>, const TOptionsSheetSet*> sets_;
};
TOptionsSheetTable& Options_SheetSets();

// Registers an area's sheet set for as long as it lives. An area's unit holds one at
// namespace scope, and its library is linked whole (nothing calls into the unit):
//     const TOptionsSheetRegistration<TDriveCleanerSheets> registration(
//         2, L"drive cleaner", /*tab*/ 10, /*load*/ 20, /*save*/ 70, /*drive cleaner part*/ true);
template <class Sheets>
class TOptionsSheetRegistration {
public:
    TOptionsSheetRegistration(int category, const wchar_t* name, int tabOrder, int loadOrder, int saveOrder,
                              bool driveCleanerPart = false, TOptionsSheetTable& table = Options_SheetSets())
        : table_(table) {
        set_.Category = category;
        set_.Name = name;
        set_.TabOrder = tabOrder;
        set_.LoadOrder = loadOrder;
        set_.SaveOrder = saveOrder;
        set_.DriveCleanerPart = driveCleanerPart;
        set_.Create = [](TOptionsDialog& form) -> std::unique_ptr<TOptionsSheets> {
            return std::make_unique<Sheets>(form);
        };
        table_.Register(set_);
    }
    ~TOptionsSheetRegistration() { table_.Unregister(set_); }
    TOptionsSheetRegistration(const TOptionsSheetRegistration&) = delete;
    TOptionsSheetRegistration& operator=(const TOptionsSheetRegistration&) = delete;

private:
    TOptionsSheetSet set_;
    TOptionsSheetTable& table_;
};

// The lists of "data" are plain lines in the system's ANSI code page; empty lines are
// dropped. A missing file gives no lines.
std::vector<std::wstring> Options_ReadLines(const std::wstring& file);
// Written through a temporary file that replaces the old one, so a failed write never
// leaves the user without the list.
bool Options_WriteLines(const std::wstring& file, const std::vector<std::wstring>& lines);
