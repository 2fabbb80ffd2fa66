// The backups area's settings as the options dialog stores them under the options key:
// each value named after the control that edits it, a missing or foreign value giving
// the control's default. The page reads them here and writes back what the automatic
// deletion check changes.
#pragma once

#include "text_helpers.h"
#include "vurn_REG.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct TBackupsSettings {
    static constexpr wchar_t kDeleteAfterRestore[] = L"CheckBox_Backups_DeleteAfterSuccessfullRestore";
    static constexpr wchar_t kUseRecycleBin[] = L"CheckBox_Backups_UseRecycleBin";
    static constexpr wchar_t kAskBeforeAutoDelete[] = L"CheckBox_Backups_Ask_Before_AutoDelete";
    // The radio group's value: "<first button>-<last button>" holding the checked button's name.
    static constexpr wchar_t kAutoDeleteGroup[] = L"RadioButton_Backups_AutoDelete_30-RadioButton_Backups_AutoDelete_Never";
    static constexpr wchar_t kAutoDelete30[] = L"RadioButton_Backups_AutoDelete_30";
    static constexpr wchar_t kAutoDelete14[] = L"RadioButton_Backups_AutoDelete_14";
    static constexpr wchar_t kAutoDelete7[] = L"RadioButton_Backups_AutoDelete_7";
    static constexpr wchar_t kAutoDeleteNever[] = L"RadioButton_Backups_AutoDelete_Never";

    enum class TAutoDelete { After30, After14, After7, Never };

    bool DeleteAfterSuccessfullRestore = false;
    bool UseRecycleBin = false;
    bool Ask_Before_AutoDelete = true;
    TAutoDelete AutoDelete = TAutoDelete::After30;

    // The age limit of the automatic deletion; "never" also gives 30, since only the check
    // box switches the check off.
    int AutoDeleteDays() const {
        return AutoDelete == TAutoDelete::After7 ? 7 : AutoDelete == TAutoDelete::After14 ? 14 : 30;
    }

    static TBackupsSettings Read(HKEY root, const std::wstring& key) {
        TBackupsSettings s;
        ReadFlag(root, key, kDeleteAfterRestore, s.DeleteAfterSuccessfullRestore);
        ReadFlag(root, key, kUseRecycleBin, s.UseRecycleBin);
        ReadFlag(root, key, kAskBeforeAutoDelete, s.Ask_Before_AutoDelete);
        std::wstring chosen;
        if (ReadText(root, key, kAutoDeleteGroup, chosen)) {
            const std::wstring upper = Text_Upper(chosen);
            if (upper == Text_Upper(kAutoDelete30)) s.AutoDelete = TAutoDelete::After30;
            else if (upper == Text_Upper(kAutoDelete14)) s.AutoDelete = TAutoDelete::After14;
            else if (upper == Text_Upper(kAutoDelete7)) s.AutoDelete = TAutoDelete::After7;
            else if (upper == Text_Upper(kAutoDeleteNever)) s.AutoDelete = TAutoDelete::Never;
        }
        return s;
    }

    // What the automatic deletion's remember box changes: the radio group and the check box.
    bool WriteAutoDelete(HKEY root, const std::wstring& key) const {
        const wchar_t* chosen = AutoDelete == TAutoDelete::After14  ? kAutoDelete14
                                : AutoDelete == TAutoDelete::After7 ? kAutoDelete7
                                : AutoDelete == TAutoDelete::Never  ? kAutoDeleteNever
                                                                    : kAutoDelete30;
        const bool group = Reg_WriteString(root, key, kAutoDeleteGroup, chosen);
        const bool box = Reg_WriteInteger(root, key, kAskBeforeAutoDelete, Ask_Before_AutoDelete ? 1 : 0);
        return group && box;
    }

private:
    // A check box's value: 1 or 0 as a number or as a text holding one; anything else keeps
    // the default, as the options dialog's loader does.
    static void ReadFlag(HKEY root, const std::wstring& key, const wchar_t* name, bool& flag) {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!Reg_ReadRaw(root, key, name, type, data)) return;
        int32_t v = -1;
        if (type == REG_DWORD && data.size() == 4) {
            v = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD(data[3]) << 24));
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            if (!Text_ToInt32(Text_Trim(TextOf(data)), v)) return;
        }
        if (v == 0 || v == 1) flag = v == 1;
    }
    static bool ReadText(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring& text) {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!Reg_ReadRaw(root, key, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
        text = TextOf(data);
        return true;
    }
    static std::wstring TextOf(const std::vector<BYTE>& data) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
        return text;
    }
};
