// The backups area's settings as the page uses them: read through the general settings'
// definitions (shared/settings_General.h), where each value's name and default exist once
// for the page and the options dialog alike. The page writes back what the automatic
// deletion check changes.
#pragma once

#include "settings_General.h"
#include "text_helpers.h"

#include <windows.h>

#include <string>

struct TBackupsSettings {
    enum class TAutoDelete { After30, After14, After7, Never };

    bool DeleteAfterSuccessfullRestore = settings::general::BackupsDeleteAfterRestore.DefaultValue();
    bool UseRecycleBin = settings::general::BackupsUseRecycleBin.DefaultValue();
    bool Ask_Before_AutoDelete = settings::general::BackupsAskBeforeAutoDelete.DefaultValue();
    TAutoDelete AutoDelete = TAutoDelete::After30;

    // The age limit of the automatic deletion; "never" also gives 30, since only the check
    // box switches the check off.
    int AutoDeleteDays() const {
        return AutoDelete == TAutoDelete::After7 ? 7 : AutoDelete == TAutoDelete::After14 ? 14 : 30;
    }

    static TBackupsSettings Read(HKEY root, const std::wstring& key) {
        using namespace settings::general;
        TBackupsSettings s;
        s.DeleteAfterSuccessfullRestore = BackupsDeleteAfterRestore.Read(root, key);
        s.UseRecycleBin = BackupsUseRecycleBin.Read(root, key);
        s.Ask_Before_AutoDelete = BackupsAskBeforeAutoDelete.Read(root, key);
        const std::wstring chosen = Text_Upper(BackupsAutoDelete.Read(root, key));
        for (TAutoDelete d : {TAutoDelete::After30, TAutoDelete::After14, TAutoDelete::After7, TAutoDelete::Never})
            if (chosen == Text_Upper(ButtonOf(d))) s.AutoDelete = d;
        return s;
    }

    // What the automatic deletion's remember box changes: the radio group and the check box.
    bool WriteAutoDelete(HKEY root, const std::wstring& key) const {
        using namespace settings::general;
        const bool group = BackupsAutoDelete.Write(root, key, ButtonOf(AutoDelete));
        const bool box = BackupsAskBeforeAutoDelete.Write(root, key, Ask_Before_AutoDelete);
        return group && box;
    }

    // The radio button that stands for a choice; the group stores the checked one's name.
    static const wchar_t* ButtonOf(TAutoDelete d) {
        switch (d) {
        case TAutoDelete::After14: return L"RadioButton_Backups_AutoDelete_14";
        case TAutoDelete::After7: return L"RadioButton_Backups_AutoDelete_7";
        case TAutoDelete::Never: return L"RadioButton_Backups_AutoDelete_Never";
        default: return L"RadioButton_Backups_AutoDelete_30";
        }
    }
};
