// The table of sheet sets and the building and storing blocks the areas share.
#include "OptionsSheets.h"

#include "SprachenHilfe.h"
#include "text_helpers.h"
#include "ui_builders.h"
#include "vurn_disk.h"

#include <algorithm>
#include <stdexcept>

using namespace zq::ui;

// ---------------------------------------------------------------- the table

void TOptionsSheetTable::Register(const TOptionsSheetSet& set) {
    // A set is keyed by category and name, and only its address is stored, so the set must stay
    // alive until it is unregistered.
    auto [it, added] = sets_.emplace(std::make_pair(set.Category, set.Name), &set);
    if (!added) {
        std::string what = "options sheets registered twice: category " + std::to_string(set.Category) + ", ";
        // Non-ASCII characters of the name are shown as "?" in the exception text, since
        // std::string holds only narrow characters here.
        for (wchar_t c : set.Name) what += c < 128 ? static_cast<char>(c) : '?';
        throw std::logic_error(what);
    }
}

void TOptionsSheetTable::Unregister(const TOptionsSheetSet& set) {
    auto it = sets_.find({set.Category, set.Name});
    // Erases only when this very object is the one registered, so unregistering a different set
    // with the same key leaves the table as it is.
    if (it != sets_.end() && it->second == &set) sets_.erase(it);
}

std::vector<const TOptionsSheetSet*> TOptionsSheetTable::All() const {
    std::vector<const TOptionsSheetSet*> all;
    for (const auto& [key, set] : sets_) all.push_back(set);
    // Sorts by category and then tab order. Equal pairs keep the order in which sets_ was walked.
    std::stable_sort(all.begin(), all.end(), [](const TOptionsSheetSet* a, const TOptionsSheetSet* b) {
        return a->Category != b->Category ? a->Category < b->Category : a->TabOrder < b->TabOrder;
    });
    return all;
}

TOptionsSheetTable& Options_SheetSets() {
    // Built on the first call, so registrations made from other files' static objects find the
    // table already constructed.
    static TOptionsSheetTable table;
    return table;
}

// ---------------------------------------------------------------- files of "data"

std::vector<std::wstring> Options_ReadLines(const std::wstring& file) {
    std::vector<std::wstring> lines;
    // A missing or unreadable file gives an empty list.
    if (!File_Exists(file) || !Lang_ReadTextLines(file, lines)) return {};
    // Blank lines are dropped, so a saved list reads back without empty entries.
    std::erase_if(lines, [](const std::wstring& l) { return l.empty(); });
    return lines;
}

bool Options_WriteLines(const std::wstring& file, const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& l : lines) text += l + L"\r\n";
    // Written in the ANSI code page with CR LF after each line; Lang_ReadTextLines reads that form
    // back.
    const std::string bytes = Text_ToAnsiCodePage(text);
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- building blocks

TTabSheet& TOptionsSheets::Sheet(TTabSheet*& member, const wchar_t* name, const wchar_t* caption) {
    TTabSheet& s = form_.Make<TTabSheet>();
    s.Name = name;
    // A Tag other than 0 includes the sheet when a language is applied to the form or its texts
    // are harvested.
    s.Tag = 1;
    s.SetCaption(caption);
    s.SetPageControl(form_.PageControl1);
    // The tab set above the pages shows the tabs.
    s.TabVisible = false;
    s.SetColor(clWhite);
    member = &s;
    AddSheet(s);
    return s;
}

TLabel& TOptionsSheets::Label(TTabSheet& sheet, const wchar_t* name, const wchar_t* caption, int left, int top,
                              int width) {
    // AutoSize is switched off before the bounds are set again, so the label keeps the given width
    // and a height of 17.
    TLabel& l = MakeControl<TLabel>(form_, sheet, name, left, top, width, 17, true);
    l.AutoSize = false;
    l.SetBounds(left, top, width, 17);
    l.SetCaption(caption);
    return l;
}

TCheckBox& TOptionsSheets::Check(TTabSheet& sheet, TCheckBox*& member, const wchar_t* name, const wchar_t* caption,
                                 bool checked, int left, int top, int width) {
    member = &MakeControl<TCheckBox>(form_, sheet, name, left, top, width, 20, true);
    member->SetCaption(caption);
    member->SetColor(clWhite);
    member->SetChecked(checked);
    return *member;
}

TCheckBox& TOptionsSheets::Check(TTabSheet& sheet, TCheckBox*& member, const zq::TSetting<bool>& setting,
                                 const wchar_t* caption, int left, int top, int width) {
    // The box takes the setting's name and its default checked state, which Read and Store later
    // pair with the same setting.
    return Check(sheet, member, setting.Name, caption, setting.Default, left, top, width);
}

TRadioButton& TOptionsSheets::Radio(TTabSheet& sheet, TRadioButton*& member, const wchar_t* name,
                                    const wchar_t* caption, bool checked, int left, int top, int width) {
    member = &MakeControl<TRadioButton>(form_, sheet, name, left, top, width, 20, true);
    member->SetCaption(caption);
    member->SetColor(clWhite);
    member->SetChecked(checked);
    return *member;
}

TSpinEdit& TOptionsSheets::Spin(TTabSheet& sheet, TSpinEdit*& member, const zq::TSetting<int>& setting, int lowest,
                                int highest, int left, int top) {
    TSpinEdit& e = form_.Make<TSpinEdit>();
    // The spin edit is named after its setting and starts at the setting's default. It is fixed at
    // 90 by 22 pixels.
    e.Name = setting.Name;
    e.SetParent(&sheet);
    e.SetBounds(left, top, 90, 22);
    e.MinValue = lowest;
    e.MaxValue = highest;
    e.SetValue(setting.Default);
    member = &e;
    return e;
}

TListView& TOptionsSheets::ListView(TTabSheet& sheet, TListView*& member, const wchar_t* name, int left, int top,
                                    int width, int height, std::vector<TListColumn> columns) {
    TListView& v = form_.Make<TListView>();
    v.Name = name;
    // Tag 1 makes the list view take part in translation like the sheets.
    v.Tag = 1;
    v.SetParent(&sheet);
    v.SetBounds(left, top, width, height);
    v.Columns = std::move(columns);
    member = &v;
    return v;
}

TVurnButton& TOptionsSheets::Button(WinControl& parent, TVurnButton*& member, const wchar_t* name,
                                    const wchar_t* caption, int left, int top, int width) {
    TVurnButton& b = MakeCaptionedButton(form_, parent, {name, caption, width});
    // Only the position is set here; width and height stay as MakeCaptionedButton produced them.
    b.SetBounds(left, top, b.Width(), b.Height());
    member = &b;
    return b;
}

// ---------------------------------------------------------------- storage

void TOptionsSheets::Read(TCheckBox& box, const zq::TSetting<bool>& setting, bool inverted) const {
    // When Load returns nothing, the control keeps the value it was built with. With inverted, a
    // stored true clears the box.
    if (auto v = setting.Load(Root(), Key())) box.SetChecked(*v != inverted);
}

void TOptionsSheets::Read(TSpinEdit& spin, const zq::TSetting<int>& setting) const {
    if (auto v = setting.Load(Root(), Key())) spin.SetValue(*v);
}

void TOptionsSheets::Read(TEdit& edit, const zq::TSetting<std::wstring>& setting) const {
    if (auto v = setting.Load(Root(), Key())) edit.SetText(*v);
}

void TOptionsSheets::Read(TEdit& edit, const zq::TSecretSetting& setting) const {
    if (auto v = setting.Load(Root(), Key())) edit.SetText(*v);
}

void TOptionsSheets::Read(const std::vector<TRadioButton*>& group, const zq::TSetting<std::wstring>& setting) const {
    auto stored = setting.Load(Root(), Key());
    if (!stored) return;
    const std::wstring wanted = Text_Upper(*stored);
    // A stored name that matches no button, compared without case, leaves the whole group as
    // designed instead of clearing every button.
    if (std::none_of(group.begin(), group.end(), [&](const TRadioButton* b) { return Text_Upper(b->Name) == wanted; }))
        return;
    // Checking one button of a group unchecks its neighbours, as a click would.
    for (TRadioButton* b : group) b->SetChecked(Text_Upper(b->Name) == wanted);
}

void TOptionsSheets::Store(const TCheckBox& box, const zq::TSetting<bool>& setting, const std::wstring& shownAs,
                          bool inverted) {
    // Stored receives the result of Write together with the name given for display.
    form_.Stored(setting.Write(Root(), Key(), box.Checked() != inverted), shownAs);
}

void TOptionsSheets::Store(const TSpinEdit& spin, const zq::TSetting<int>& setting) {
    form_.Stored(setting.Write(Root(), Key(), spin.Value()), spin.Name);
}

void TOptionsSheets::Store(const TEdit& edit, const zq::TSetting<std::wstring>& setting) {
    form_.Stored(setting.Write(Root(), Key(), edit.Text()), edit.Name);
}

void TOptionsSheets::Store(const TEdit& edit, const zq::TSecretSetting& setting) {
    form_.Stored(setting.Write(Root(), Key(), edit.Text()), edit.Name);
}

void TOptionsSheets::Store(const std::vector<TRadioButton*>& group, const zq::TSetting<std::wstring>& setting,
                          const std::wstring& shownAs) {
    const TRadioButton* checked = nullptr;
    // When more than one button is checked, the last one in the group wins. When none is checked,
    // nothing is written.
    for (const TRadioButton* b : group)
        if (b->Checked()) checked = b;
    if (checked) form_.Stored(setting.Write(Root(), Key(), checked->Name), shownAs);
}
