// Control values by control name: the savers write one value each through the registry
// helpers, the loaders test the value and its type first so that a missing or foreign
// value never changes what the control shows.
#include "SaveControlsToRegistry.h"

#include "SecretText.h"
#include "settings.h"
#include "text_helpers.h"
#include "vurn_REG.h"

#include <algorithm>
#include <optional>

namespace zq::ui {

namespace {

// The check state a stored number stands for; nothing for other numbers.
std::optional<bool> CheckedFromNumber(int32_t v, bool inverted) {
    // Only 0 and 1 map to a state, and inverted flips it: with v = 1 and inverted set, (1 == 1) !=
    // true gives false, so the box is unchecked; v = 2 gives nothing, so the loader leaves the box
    // alone.
    if (v != 0 && v != 1) return std::nullopt;
    return (v == 1) != inverted;
}

} // namespace

// The typed settings read the same way, so a control and its setting agree on every value.
bool Reg_ReadOptionInteger(HKEY root, const std::wstring& key, const std::wstring& name, int32_t& value) {
    return Setting_ReadInteger(root, key, name, value);
}

bool Reg_ReadOptionText(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value) {
    return Setting_ReadText(root, key, name, value);
}

bool Reg_SaveCheckBox(HKEY root, const std::wstring& key, const TCheckBox& box) {
    return Reg_WriteInteger(root, key, box.Name, box.Checked() ? 1 : 0);
}

// Uses the box's own name and no inversion, so the plain and named forms share one reading rule.
void Reg_LoadCheckBox(HKEY root, const std::wstring& key, TCheckBox& box) {
    Reg_LoadCheckBoxAs(root, key, box, box.Name, false);
}

bool Reg_SaveCheckBoxAs(HKEY root, const std::wstring& key, const TCheckBox& box, const std::wstring& valueName,
                        bool inverted) {
    // With inverted set, a checked box stores 0 and an unchecked one stores 1; otherwise checked
    // stores 1.
    return Reg_WriteInteger(root, key, valueName, box.Checked() != inverted ? 1 : 0);
}

void Reg_LoadCheckBoxAs(HKEY root, const std::wstring& key, TCheckBox& box, const std::wstring& valueName,
                        bool inverted) {
    int32_t v = 0;
    // A missing value, or one that does not read as a number, returns here before the box is
    // touched.
    if (!Reg_ReadOptionInteger(root, key, valueName, v)) return;
    if (auto checked = CheckedFromNumber(v, inverted)) box.SetChecked(*checked);
}

bool Reg_SaveSpinValue(HKEY root, const std::wstring& key, const TSpinEdit& spin) {
    return Reg_WriteInteger(root, key, spin.Name, spin.Value());
}

void Reg_LoadSpinValue(HKEY root, const std::wstring& key, TSpinEdit& spin) {
    int32_t v = 0;
    // The number read goes straight to SetValue; when reading fails the spin keeps its value.
    if (Reg_ReadOptionInteger(root, key, spin.Name, v)) spin.SetValue(v);
}

bool Reg_SaveEditText(HKEY root, const std::wstring& key, const TEdit& edit) {
    return Reg_WriteString(root, key, edit.Name, edit.Text());
}

void Reg_LoadEditText(HKEY root, const std::wstring& key, TEdit& edit) {
    std::wstring text;
    if (Reg_ReadOptionText(root, key, edit.Name, text)) edit.SetText(text);
}

bool Reg_SaveEditSecret(HKEY root, const std::wstring& key, const TEdit& edit) {
    return Reg_WriteSecretText(root, key, edit.Name, edit.Text());
}

void Reg_LoadEditSecret(HKEY root, const std::wstring& key, TEdit& edit) {
    // The reader gives no text when the value is missing or does not unprotect, so the edit keeps
    // its text then.
    if (auto text = Reg_ReadSecretText(root, key, edit.Name)) edit.SetText(*text);
}

std::wstring Reg_RadioGroupValueName(const std::vector<TRadioButton*>& buttons) {
    // Fewer than two buttons give an empty name; the saver and loader skip such groups before
    // using it.
    if (buttons.size() < 2) return {};
    return buttons.front()->Name + L"-" + buttons.back()->Name;
}

bool Reg_SaveRadioGroup(HKEY root, const std::wstring& key, const std::vector<TRadioButton*>& buttons) {
    if (buttons.size() < 2) return true;
    const TRadioButton* checked = nullptr;
    // The loop does not stop at the first hit, so when several buttons are checked the last one is
    // stored.
    for (const TRadioButton* b : buttons)
        if (b->Checked()) checked = b;
    if (!checked) return true;
    return Reg_WriteString(root, key, Reg_RadioGroupValueName(buttons), checked->Name);
}

void Reg_LoadRadioGroup(HKEY root, const std::wstring& key, const std::vector<TRadioButton*>& buttons) {
    std::wstring stored;
    if (buttons.size() < 2 || !Reg_ReadOptionText(root, key, Reg_RadioGroupValueName(buttons), stored)) return;
    // The comparison is case-blind through Text_Upper: a stored "optfast" matches a button named
    // "OptFast".
    const std::wstring wanted = Text_Upper(stored);
    const bool known = std::any_of(buttons.begin(), buttons.end(),
                                   [&](const TRadioButton* b) { return Text_Upper(b->Name) == wanted; });
    // An unknown name returns before the loop below, which would otherwise uncheck every button.
    if (!known) return;
    // Checking one button of a group unchecks its neighbours, as a click would.
    for (TRadioButton* b : buttons) b->SetChecked(Text_Upper(b->Name) == wanted);
}

bool Reg_SaveCheckListBox(HKEY root, const std::wstring& key, const TCheckListBox& list) {
    // Deleting the key first drops the values of items no longer in the list. The write comes
    // before "&& ok" so that every item is still written after an earlier failure, while ok keeps
    // any failure.
    bool ok = Reg_DeleteKey(root, key);
    for (int i = 0; i < list.Count(); ++i)
        ok = Reg_WriteInteger(root, key, list.Items[std::size_t(i)], list.Checked(i) ? 1 : 0) && ok;
    return ok;
}

void Reg_LoadCheckListBox(HKEY root, const std::wstring& key, TCheckListBox& list) {
    // The list is emptied before reading, so a missing key leaves it empty.
    list.Clear();
    std::vector<std::wstring> names;
    if (!Reg_GetValueNames(root, key, names)) return;
    for (const std::wstring& name : names) {
        // The unnamed default value of the key is not an item.
        if (name.empty()) continue;
        int32_t v = 0;
        // An item is checked only when its value reads as exactly 1; a missing or other value adds
        // it unchecked.
        list.AddItem(name, Reg_ReadOptionInteger(root, key, name, v) && v == 1);
    }
}

bool Reg_SaveListView(HKEY root, const std::wstring& key, const TListView& view) {
    // As for check list boxes, the key is replaced and each caption is written even after a failed
    // write.
    bool ok = Reg_DeleteKey(root, key);
    for (int i = 0; i < view.Count(); ++i)
        ok = Reg_WriteInteger(root, key, view.Item(i).Caption, view.Item(i).ImageIndex) && ok;
    return ok;
}

void Reg_LoadListView(HKEY root, const std::wstring& key, TListView& view) {
    view.Clear();
    std::vector<std::wstring> names;
    if (!Reg_GetValueNames(root, key, names)) return;
    for (const std::wstring& name : names) {
        if (name.empty()) continue;
        int32_t v = 0;
        // A value that does not read as a number gives image index 0.
        view.Add(name, Reg_ReadOptionInteger(root, key, name, v) ? v : 0);
    }
}

} // namespace zq::ui
