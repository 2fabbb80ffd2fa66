// The star dialog with which the user rates a program, store app, browser add-on,
// autostart entry or service: the object's name, how many have rated it, five stars.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <array>
#include <cstdint>
#include <string>

// What the dialog gives when closed without a rating, RATING_DIALOG_CANCELLED, comes with
// the page host (global_Module.h).

class TForm_RateOnline : public zq::ui::Form {
public:
    TForm_RateOnline();
    std::wstring ClassName() const override { return L"TForm_RateOnline"; }

    void SetObject(const std::wstring& objectName, uint32_t votes);
    // A click on star n (1..5): chooses n and allows "Bewerten".
    void StarClick(int n);
    // The chosen rating after "Bewerten", else RATING_DIALOG_CANCELLED.
    int Result() const { return result_; }
    int Chosen() const { return chosen_; }

    zq::ui::THTMLabel* HTMLabel_Rate_Header_ZQ7 = nullptr;
    zq::ui::TLabel* Label_ObjectName = nullptr;
    zq::ui::TLabel* Label_Rate_UserCount = nullptr;
    zq::ui::TLabel* Label_Bad = nullptr;
    zq::ui::TLabel* Label_VeryGood = nullptr;
    std::array<zq::ui::TImage*, 5> Image{};  // Image1..Image5
    zq::ui::TVurnButton* VurnButton_Rate = nullptr;
    zq::ui::TVurnButton* VurnButton_Abort = nullptr;

protected:
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_TOPMOST | WS_EX_DLGMODALFRAME; }

private:
    void ShowStars();

    std::wstring userCountText_;  // the translated "%1 ..." text
    zq::ui::TPicture empty_, full_;
    int chosen_ = 0;
    int result_ = RATING_DIALOG_CANCELLED;
};

// Creates, shows modally and frees the dialog: 1..5, or RATING_DIALOG_CANCELLED.
int Rating_ShowRateDialog(const std::wstring& objectName, uint32_t votes);
