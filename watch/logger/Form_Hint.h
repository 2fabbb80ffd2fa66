// The logger's notices: a queue filled by the listener thread and the user-interface
// thread, and the windows that slide in at the bottom right of the work area to report
// a finished recording, a refused second setup or a missing driver, count down and close.
#pragma once

#include "HTMLabel.h"
#include "TolvekMouseImage3State.h"
#include "ui_component.h"
#include "ui_stdctrls.h"
#include "ui_tooltips.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TForm_ZQ5_Wait;

enum HintType : int {
    HINT_SETUP_STARTED = 1,
    HINT_RECORDING_FINISHED = 3,
    HINT_ALREADY_RECORDING = 4,
    HINT_DRIVER_MISSING = 99,
};
inline constexpr int HINT_DISPLAY_MS = 10000;

// "0 Byte", "<n> Bytes" below 10240, "<n> KB" below 10485760, else "<n> MB" (rounded half
// to even).
std::wstring FormatByteCount(uint64_t bytes);

class TForm_ZQ5Hint;

struct HintItem {
    std::unique_ptr<TForm_ZQ5Hint> Form;  // none until shown
    int RemainingMs = HINT_DISPLAY_MS;
    DWORD ShownAt = 0;
    int Type = 0;
    // Type 3: the evaluation's result.
    uint64_t FileCount = 0;
    uint64_t TotalBytes = 0;
    uint64_t RegistryCount = 0;
    uint32_t Tookms = 0;
    uint32_t InstallEntriesCreated = 0;
    std::wstring Name;  // type 1 setup path, type 3 display name, type 4 refused setup path
    std::wstring LogFile;
    std::wstring UnreadableRecording;  // type 3: the recording kept because it could not be read whole

    HintItem();
    ~HintItem();
    HintItem(HintItem&&) noexcept;
    HintItem& operator=(HintItem&&) noexcept;
};

// What a notice shows, from the message table; display names and file names are escaped
// for the HTML label.
struct HintContent {
    std::wstring Title;
    std::wstring Html;
    int IconIndex = 0;  // cell of the program's strip, shown at 64 pixels
};
HintContent Hint_Content(const HintItem& item);
// The countdown line for the time left (at least 1 second).
std::wstring Hint_CountdownText(int remainingMs);

class TForm_ZQ5Hint : public zq::ui::Form {
public:
    explicit TForm_ZQ5Hint(const std::wstring& skinFolder);
    std::wstring ClassName() const override { return L"TForm_ZQ5Hint"; }

    void SetContent(const HintContent& content);
    void SetCountdown(int remainingMs);

    bool ClosedByUser = false;
    zq::ui::TImage* Image_Background = nullptr;
    zq::ui::TLabel* Label_Top = nullptr;
    zq::ui::THTMLabel* HTMLabel1 = nullptr;
    zq::ui::TImage* Image_Links = nullptr;
    zq::ui::TLabel* Label_TimeLeft = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Close = nullptr;
    zq::ui::TToolTips ToolTips;

    // TolvekMouseImage3State_CloseClick: the user is done with the notice (the close
    // button, Escape or Alt+F4).
    void CloseClick();
    // Slides the notice in from the bottom (activating it) or out downwards; without
    // animation, or when the system cannot animate, it shows or hides at once.
    void SlideIn(bool animate);
    void SlideOut(bool animate);
    // The text colour of the HTML text and the countdown.
    COLORREF TextColour() const { return textColour_; }

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    DWORD WindowExStyle() const override;

private:
    COLORREF textColour_;
    bool tipsSet_ = false;
};

enum class HintTickResult {
    Idle,       // nothing to do, or the shown notice goes on
    EndLogger,  // a finishing or driver notice closed: the logger ends
};

// The notice queue and the hint timer's work. Queueing is safe from any thread; Tick runs
// on the user-interface thread only and shows at most the first item.
class THintWindows {
public:
    // bottomGap: pixels kept free above the screen's bottom (40 on Vista and later).
    THintWindows(std::wstring skinFolder, int bottomGap);
    ~THintWindows();
    THintWindows(const THintWindows&) = delete;
    THintWindows& operator=(const THintWindows&) = delete;

    void Queue(HintItem item);
    void QueueSetupStarted(const std::wstring& setupPath);
    size_t Count() const;

    // One hint-timer tick of intervalMs: a setup-started item starts and shows the watch
    // window; other items get their notice, count down, and finish when they close.
    HintTickResult Tick(int intervalMs, TForm_ZQ5_Wait* waitWindow);

    // The notice shown now, or null (for checks).
    TForm_ZQ5Hint* ShownNotice();
    // Slide in and out; off, the notices appear and go at once.
    bool Animate = true;
    // The tick count the countdown is measured with (tests step it by hand).
    std::function<DWORD()> TickCount = [] { return ::GetTickCount(); };
    // Where a notice of that size goes in the work area: its bottom right corner, bottomGap
    // pixels above the work area's bottom.
    static POINT PlaceFor(const RECT& workArea, int width, int height, int bottomGap);

private:
    std::wstring skinFolder_;
    int bottomGap_;
    mutable std::mutex lock_;
    std::deque<HintItem> items_;
};
