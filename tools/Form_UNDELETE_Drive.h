// The undeleter's drive dialog: which drive to search for deleted files.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "ui_stdctrls.h"

#include <string>
#include <vector>

// The head both undeleter dialogs share: the message boxes' background over the whole
// client area (width x height) and the 64-pixel stripe icon `iconCell` at the top left.
void UndeleteDialog_MakeHead(zq::ui::Form& form, int width, int height, int iconCell, zq::ui::TImage*& background,
                             zq::ui::TImage*& icon);

class TForm_UNDELETE_Drive : public zq::ui::Form {
public:
    TForm_UNDELETE_Drive();
    std::wstring ClassName() const override { return L"TForm_UNDELETE_Drive"; }

    // The drives offered ("C:", "E:"...) and the one chosen at first.
    void SetDrives(const std::vector<std::wstring>& drives, int chosen);
    // The chosen drive ("C:"), empty when none.
    std::wstring ChosenDrive() const;

    zq::ui::TImage* Image_Background = nullptr;
    zq::ui::TImage* Image1 = nullptr;
    zq::ui::THTMLabel* HTMLabel_SelectDrive = nullptr;
    zq::ui::TComboBox* DriveComboBoxEx1 = nullptr;
    zq::ui::TVurnButton* VurnButton_Ok = nullptr;
    zq::ui::TVurnButton* VurnButton_Abort = nullptr;

    // True once "Ok" closed the dialog.
    bool Result = false;

protected:
    DWORD WindowStyle() const override;
};
