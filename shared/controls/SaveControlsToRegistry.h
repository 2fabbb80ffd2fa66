// Settings stored under value names equal to the names of the controls that edit them:
// one call per control (or group of radio buttons) against one registry key.
// Loading never fails: a missing value, or one of a type the control cannot take, leaves
// the control as it is. Saving answers whether the value reached the registry, so the
// caller can name the settings that were not stored.
#pragma once

#include "ui_listview.h"
#include "ui_stdctrls.h"

#include <windows.h>

#include <string>
#include <vector>

namespace zq::ui {

// Check boxes: DWORD 1 checked, 0 not; any other number leaves the box unchanged.
bool Reg_SaveCheckBox(HKEY root, const std::wstring& key, const TCheckBox& box);
void Reg_LoadCheckBox(HKEY root, const std::wstring& key, TCheckBox& box);
// Under another name; inverted stores 0 for checked and 1 for unchecked.
bool Reg_SaveCheckBoxAs(HKEY root, const std::wstring& key, const TCheckBox& box, const std::wstring& valueName,
                        bool inverted);
void Reg_LoadCheckBoxAs(HKEY root, const std::wstring& key, TCheckBox& box, const std::wstring& valueName,
                        bool inverted);

// Spin edits: the value as DWORD (a text holding a number is read too).
bool Reg_SaveSpinValue(HKEY root, const std::wstring& key, const TSpinEdit& spin);
void Reg_LoadSpinValue(HKEY root, const std::wstring& key, TSpinEdit& spin);

// Edits: the text as REG_SZ.
bool Reg_SaveEditText(HKEY root, const std::wstring& key, const TEdit& edit);
void Reg_LoadEditText(HKEY root, const std::wstring& key, TEdit& edit);

// Edits whose text is a secret (a proxy password): stored protected for the current user
// (REG_BINARY); a value that does not unprotect leaves the edit unchanged.
bool Reg_SaveEditSecret(HKEY root, const std::wstring& key, const TEdit& edit);
void Reg_LoadEditSecret(HKEY root, const std::wstring& key, TEdit& edit);

// Radio groups, an ordered run of at least two buttons: the name of the checked one (the
// last, should several be) under "<first name>-<last name>". Nothing is written when none
// is checked; that counts as stored.
std::wstring Reg_RadioGroupValueName(const std::vector<TRadioButton*>& buttons);
bool Reg_SaveRadioGroup(HKEY root, const std::wstring& key, const std::vector<TRadioButton*>& buttons);
// Checks every button whose name equals the stored text (any case); the others stay.
void Reg_LoadRadioGroup(HKEY root, const std::wstring& key, const std::vector<TRadioButton*>& buttons);

// Check list boxes: the key holds one DWORD per item, named by its text. Saving replaces
// the whole key; loading empties the list and adds the values in registry order.
bool Reg_SaveCheckListBox(HKEY root, const std::wstring& key, const TCheckListBox& list);
void Reg_LoadCheckListBox(HKEY root, const std::wstring& key, TCheckListBox& list);

// List views: the key holds one DWORD per item, named by its caption, holding its image
// index. Saving replaces the whole key (an empty list leaves no key).
bool Reg_SaveListView(HKEY root, const std::wstring& key, const TListView& view);
void Reg_LoadListView(HKEY root, const std::wstring& key, TListView& view);

// The readers behind the loaders: false for a missing value and for one of a type that
// does not hold what is asked (a DWORD, or a text that is a whole number; a text).
bool Reg_ReadOptionInteger(HKEY root, const std::wstring& key, const std::wstring& name, int32_t& value);
bool Reg_ReadOptionText(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value);

} // namespace zq::ui
