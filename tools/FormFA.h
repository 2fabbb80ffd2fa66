// The file associations page: every registered extension with its type, description,
// open command and icon; filters by category, state and search text; edits, removals and
// their reversal kept as pending changes, applied at once after a registry backup.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "nogui_FileAssociator.h"
#include "ui_stdctrls.h"
#include "view_FileAssociator.h"

#include <memory>
#include <string>

class TForm_FA : public TModuleForm {
public:
    explicit TForm_FA(TModuleHost& host);
    ~TForm_FA() override;
    std::wstring ClassName() const override { return L"TForm_FA"; }

    void OptionsChanged() override;

    // The filter categories in the order of the category list.
    enum TFilterCategory { fcAll, fcPictures, fcVideo, fcAudio, fcDocs, fcUser, fcDefective, fcChanged };

    std::unique_ptr<TFileAssociator> FA;

    // The commands, as the buttons, the timer and the tree run them.
    void ReadClick();
    void ApplyFilter();
    void SelectionDisplay();
    void EditClick();
    void DeleteClick();
    void ReverseClick();
    void ApplyClick();
    void OptionsClick();
    // The first read, 200 ms after the page was made.
    void StarterTick();

    // Controls.
    zq::ui::TPanel* Panel_Oben = nullptr;
    zq::ui::TLabel* Label_FilterDESC = nullptr;
    zq::ui::TComboBox* ComboBoxEx_Filter = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;
    zq::ui::TPanel* Panel_Liste = nullptr;
    TFileAssociationTree* VirtualDrawTree_FA = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_Options = nullptr;
    zq::ui::TVurnButton* VurnButton_Refresh = nullptr;
    zq::ui::TVurnButton* VurnButton_Apply = nullptr;
    zq::ui::TVurnButton* VurnButton_MainMenu = nullptr;
    zq::ui::TPanel* Panel_Rechts = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TImage* Image_FA_Total = nullptr;
    zq::ui::TLabel* Label_FA_TotalDESC = nullptr;
    zq::ui::TLabel* Label_FA_Total = nullptr;
    zq::ui::TImage* Image_FA_Defekt = nullptr;
    zq::ui::TLabel* Label_FA_DefektDESC = nullptr;
    zq::ui::TLabel* Label_FA_Defekt = nullptr;
    zq::ui::TImage* Image_FA_Changes = nullptr;
    zq::ui::TLabel* Label_FA_ChangesDESC = nullptr;
    zq::ui::TLabel* Label_FA_Changes = nullptr;
    zq::ui::TVurnButton* VurnButton_Delete = nullptr;
    zq::ui::TVurnButton* VurnButton_Edit = nullptr;
    zq::ui::TVurnButton* VurnButton_Reverse = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Starter = nullptr;
    // Ends the typed prefix one second after the last key.
    zq::ui::TVurnThreadTimer* VurnThreadTimer_KeySearch = nullptr;

    TFileAssociatorView& View() { return *view_; }

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateDetailsPanel();
    void ShowCounters();
    void SetInfoCell(int cell);
    std::wstring CategoryList(int category) const;

    std::unique_ptr<TFileAssociatorView> view_;
};
