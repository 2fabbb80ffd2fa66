// The undeleter page: searches a drive (or every drive's recycle bin) for deleted files,
// narrows the list by a path filter, and restores the checked files into a folder on
// another drive.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "ui_bitmap32.h"
#include "global_Module.h"
#include "nogui_Undeleter.h"
#include "ui_stdctrls.h"
#include "view_Undeleter.h"

#include <memory>
#include <string>
#include <vector>

class TForm_UNDELETE : public TModuleForm {
public:
    explicit TForm_UNDELETE(TModuleHost& host);
    ~TForm_UNDELETE() override;
    std::wstring ClassName() const override { return L"TForm_UNDELETE"; }

    void StopWorkBeforeClose() override { RequestStop(); }

    bool ONSHOW_DONE = false;
    // The next search covers the recycle bins of every drive of the list.
    bool SPECIAL_RECYCLER_MODE = false;
    std::unique_ptr<TUndeleter> Undeleter;
    TUndeleterView& View() const { return *view_; }

    // The commands, as the buttons, timers and menu items run them.
    void VurnButton_SearchClick();
    void ButtonTestClick();
    void VurnButton_StopClick();
    void VurnButton_UndeleteClick();
    void FilterChanged();
    void CheckRows(bool check, bool selectedOnly);
    void SetSelectedFolderAsFilter();
    void AdvPopupMenu_UndeletePopup();
    // Brings the four counters and the restore button in line with the records.
    void UpdateCounters();
    // The drives the search offers (after the first show's filtering), as "C:".
    std::vector<std::wstring> Drives() const { return DriveComboBoxEx1->Items; }
    void SetDrives(const std::vector<std::wstring>& drives);

    // Controls.
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Undeleter = nullptr;
    zq::ui::TPanel* Panel_List = nullptr;
    zq::ui::TPanel* Panel_NothingDoneYet = nullptr;
    zq::ui::TImage* Image_NothingDoneYet = nullptr;
    zq::ui::THTMLabel* HTMLabel_NothingDoneYet_BM15 = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_Options = nullptr;
    zq::ui::TVurnButton* VurnButton_Search = nullptr;
    zq::ui::TVurnButton* VurnButton_Undelete = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnButton* VurnButton_MainMenu = nullptr;
    zq::ui::TVurnButton* ButtonTest = nullptr;
    zq::ui::TComboBox* DriveComboBoxEx1 = nullptr;
    zq::ui::TPanel* Panel_Rechts = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TImage* Image_Status_Total = nullptr;
    zq::ui::TLabel* Label_Caption_Total = nullptr;
    zq::ui::TLabel* Label_Status_Total = nullptr;
    zq::ui::TImage* Image_Status_Visible = nullptr;
    zq::ui::TLabel* Label_Caption_Visible = nullptr;
    zq::ui::TLabel* Label_Status_Visible = nullptr;
    zq::ui::TImage* Image_Status_Selected = nullptr;
    zq::ui::TLabel* Label_Caption_Selected = nullptr;
    zq::ui::TLabel* Label_Status_Selected = nullptr;
    zq::ui::TImage* Image_Status_SelectedMB = nullptr;
    zq::ui::TLabel* Label_Caption_SelectedMB = nullptr;
    zq::ui::TLabel* Label_Status_SelectedMB = nullptr;
    zq::ui::TLabel* Label_Filter = nullptr;
    zq::ui::TEdit* AdvDirectoryEdit_Filter = nullptr;
    zq::ui::TVurnButton* AdvDirectoryEdit_Filter_Button = nullptr;
    zq::ui::TProgressBar* ProgressBar1 = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_Undelete = nullptr;
    zq::ui::TMenuItem* PopUp_MarkSelected = nullptr;
    zq::ui::TMenuItem* PopUp_UnmarkSelected = nullptr;
    zq::ui::TMenuItem* PopUp_MarkAll = nullptr;
    zq::ui::TMenuItem* PopUp_MarkNone = nullptr;
    zq::ui::TMenuItem* PopUp_SetAsFilter = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_ContextCheck = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer1 = nullptr;

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateSidePanel();
    void CreateMenu();
    void FirstShow();
    void ReadOptions();
    void SetStatus(const std::wstring& html, int cell);
    void SetWorking(bool working);
    // The drive dialog; the chosen drive ("C:"), empty when cancelled.
    std::wstring AskDrive();
    // The restore dialog; the chosen folder, empty when cancelled.
    std::wstring AskTargetFolder(int count, uint64_t bytes);
    void FitColumns();
    // Makes room in the status column for the reasons that files cannot be restored.
    void WidenStatusColumn();
    void CenterNothingDoneYet();

    std::unique_ptr<TUndeleterView> view_;
    // The menu's icons.
    zq::ui::TPngImageList PngImageList_16{16, 16};
    // A search or its drive dialog is open: the starter timers do not start another.
    bool searching_ = false;
};
