// The logger's watch window: on top while a setup is recorded, with the setup's file name
// and the two buttons that report the end of the installation or abort the recording.
#pragma once

#include "TolvekMouseImage3State.h"
#include "VurnButton.h"
#include "VurnLabelGDIP.h"
#include "ui_component.h"
#include "ui_stdctrls.h"
#include "ui_tooltips.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

inline constexpr wchar_t WAIT_WINDOW_CAPTION[] = L"Watching Installation...";

class TForm_ZQ5_Wait : public zq::ui::Form {
public:
    // FormCreate: texts, cleared counters, icons of the program's strip (Stripe()), the
    // skin's pictures. Created hidden, at left 0 and top 16, centred horizontally on screens
    // at least 1024 pixels wide.
    explicit TForm_ZQ5_Wait(std::wstring skinFolder);
    std::wstring ClassName() const override { return L"TForm_ZQ5_Wait"; }

    // Button_StopClick (stop button and image button) and VurnButton_AbortClick.
    std::function<void()> OnStop;
    std::function<void()> OnAbort;

    // The setup-started notice: the elapsed time counts from `now`, the second header shows
    // the file name part of the setup's path.
    void SetupStarted(const std::wstring& setupPath, DWORD now);
    // The live-window timer's step: elapsed time, files the driver logged, registry values
    // the listener saved, into the (hidden) counter labels.
    void ShowCounters(DWORD now, uint32_t loggedFiles, uint64_t registryValues);
    // "mm:ss <minutes>" below one hour, else "hh:mm <hours>".
    static std::wstring ElapsedText(DWORD elapsedMs);

    zq::ui::TImage* Image_Background = nullptr;
    zq::ui::TLabel* VurnLabel_Header1 = nullptr;
    zq::ui::TLabel* VurnLabel_Header2 = nullptr;
    zq::ui::TLabel* VurnLabel_Header3 = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnButton* VurnButton_Abort = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Minimize = nullptr;
    // Kept hidden.
    zq::ui::TVurnLabelGDIP* VurnLabelGDIP_Time = nullptr;
    zq::ui::TVurnLabelGDIP* VurnLabelGDIP_Files = nullptr;
    zq::ui::TVurnLabelGDIP* VurnLabelGDIP_Registry = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Stop = nullptr;
    // The captions of the hidden counters and their icons (strip cells 55, 47 and 58).
    zq::ui::TLabel* Label_TimeCaption = nullptr;
    zq::ui::TLabel* Label_FilesCaption = nullptr;
    zq::ui::TLabel* Label_RegistryCaption = nullptr;
    zq::ui::TImage* Image_Time = nullptr;
    zq::ui::TImage* Image_Files = nullptr;
    zq::ui::TImage* Image_Registry = nullptr;

    // TolvekMouseImage3State_MinimizeClick. The window has no taskbar button while shown;
    // minimized, it takes one, so that the user can bring it back.
    void MinimizeClick();
    // Where the window goes on a screen of that width: left 0, or centred from 1024 pixels.
    static POINT PlaceFor(int screenWidth);
    // The tips of the buttons (for checks).
    zq::ui::TToolTips ToolTips;

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    DWORD WindowExStyle() const override;
    void HandleCreated() override;

private:
    void StartDrag();
    void SetToolWindow(bool tool);

    std::wstring skinFolder_;
    DWORD startedAt_ = 0;
    bool minimizedWithButton_ = false;
    bool tipsSet_ = false;
};
