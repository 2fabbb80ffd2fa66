// The undeleter's restore dialog: what will be restored and into which folder (typed, or
// chosen in the shell's folder dialog).
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "ui_stdctrls.h"

#include <cstdint>
#include <string>

class TForm_UNDELETE_Target : public zq::ui::Form {
public:
    explicit TForm_UNDELETE_Target(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_UNDELETE_Target"; }

    // The checked files' count and size, and the folder offered at first.
    void SetFiles(int count, uint64_t bytes, const std::wstring& startFolder);
    // The trimmed folder of the edit.
    std::wstring Folder() const;

    zq::ui::TImage* Image_Background = nullptr;
    zq::ui::TImage* Image1 = nullptr;
    zq::ui::THTMLabel* HTMLabel_TargetFolder = nullptr;
    zq::ui::TLabel* Label_Files = nullptr;
    zq::ui::TEdit* Edit_TargetFolder = nullptr;
    zq::ui::TVurnButton* VurnButton_Browse = nullptr;
    zq::ui::TVurnButton* VurnButton_Ok = nullptr;
    zq::ui::TVurnButton* VurnButton_Abort = nullptr;

    // True once "Ok" closed the dialog with a folder.
    bool Result = false;

protected:
    DWORD WindowStyle() const override;

private:
    TModuleHost& host_;
};
