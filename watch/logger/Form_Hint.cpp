// The logger's notices and their queue. The listener thread queues the setup-started item
// while the hint timer works the queue off on the user-interface thread: the lock guards
// the deque only, never a window, so a slow slide never holds the listener up.
#include "Form_Hint.h"
#include "text_helpers.h"

#include "FormWaiter.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "logger_skin.h"
#include "stripeskins.h"

using namespace zq::ui;

namespace {

// The notice's client size: the background picture, the close button's pictures and the placement
// in the work area are all built from these two values.
constexpr int kHintWidth = 550;
constexpr int kHintHeight = 290;
constexpr DWORD kSlideMs = 250;
// The countdown label is redrawn at most once per this many milliseconds of tick count, although
// Tick itself runs every hint-timer interval.
constexpr DWORD kCountdownStepMs = 1000;
// Cells of the program's strip used as notice icons, copied at 64 pixels by SetContent.
constexpr int kIconDone = 0;
constexpr int kIconWarning = 4;
constexpr int kIconError = 5;
constexpr COLORREF kTitleColour = RGB(0x30, 0x34, 0x38);
constexpr COLORREF kDefaultTextColour = RGB(0x30, 0x34, 0x38);

// n / d rounded to the nearest whole number, a tie to the even one.
uint64_t DivideRoundHalfEven(uint64_t n, uint64_t d) {
    // The remainder is doubled to compare it with d without fractions: n 1536, d 1024 gives q 1
    // and twice 1024, a tie with odd q, so 2; n 2560 gives q 2 with a tie and stays 2.
    uint64_t q = n / d;
    const uint64_t twice = (n % d) * 2;
    if (twice > d || (twice == d && (q & 1))) ++q;
    return q;
}

} // namespace

// Defined here, where TForm_ZQ5Hint is complete, because the unique_ptr member needs the full type
// to destroy and move it; the declared moves also leave HintItem move-only.
HintItem::HintItem() = default;
HintItem::~HintItem() = default;
HintItem::HintItem(HintItem&&) noexcept = default;
HintItem& HintItem::operator=(HintItem&&) noexcept = default;

// Worked cases: 10239 gives "10239 Bytes", 10240 gives "10 KB", 15872 is 15.5 KB and rounds to the
// even "16 KB", and 10485760 gives "10 MB".
std::wstring FormatByteCount(uint64_t bytes) {
    if (bytes == 0) return L"0 Byte";
    if (bytes < 10240) return std::to_wstring(bytes) + L" Bytes";
    if (bytes < 10485760) return std::to_wstring(DivideRoundHalfEven(bytes, 1024)) + L" KB";
    return std::to_wstring(DivideRoundHalfEven(bytes, 1048576)) + L" MB";
}

// Types without a case, the setup-started one included, give an empty title and text with icon 0.
HintContent Hint_Content(const HintItem& item) {
    HintContent c;
    switch (item.Type) {
    case HINT_ALREADY_RECORDING:
        c.IconIndex = kIconWarning;
        c.Title = MESSAGE_ZQ7_HINT_WARNING;
        c.Html = MsgHtml_Format(MESSAGEHTML_ZQ5_HINT_TYP4, {Path_FileNameOf(item.Name)});
        break;
    case HINT_DRIVER_MISSING:
        c.IconIndex = kIconError;
        c.Title = MESSAGE_ZQ7_HINT_WARNING;
        c.Html = MESSAGEHTML_ZQ5_HINT_TYP99;
        break;
    case HINT_RECORDING_FINISHED:
        // An unreadable recording wins over any counts; otherwise any file or registry count makes
        // it a success, and neither gives the nothing-done warning.
        if (!item.UnreadableRecording.empty()) {
            c.IconIndex = kIconError;
            c.Title = MESSAGE_ZQ7_HINT_WARNING;
            c.Html = MsgHtml_Format(MESSAGEHTML_ZQ7_HINT_TYP3_UNREADABLE, {item.UnreadableRecording});
        } else if (item.FileCount != 0 || item.RegistryCount != 0) {
            c.IconIndex = kIconDone;
            c.Title = MESSAGE_ZQ7_HINT_DONE_OK;
            std::wstring first = item.Name;
            // Whole seconds, cut down: 1999 ms gives 1, so Msg_ForCount picks the one-second
            // variant.
            const uint32_t seconds = item.Tookms / 1000;
            // A pointer lets the later branches swap the chosen text: more than one entry shows
            // their count as the first value, exactly one entry with a display name shows that
            // name, and no entry or one without a name keeps the no-display-name text.
            const std::wstring* text =
                &Msg_ForCount(seconds, MESSAGEHTML_ZQ7_HINT_TYP3_NODISPLAYNAME, MESSAGEHTML_ZQ7_HINT_TYP3_NODISPLAYNAME_ONESECOND);
            if (item.InstallEntriesCreated > 1) {
                text = &Msg_ForCount(seconds, MESSAGEHTML_ZQ7_HINT_TYP3_MORE_ENTRIES,
                                     MESSAGEHTML_ZQ7_HINT_TYP3_MORE_ENTRIES_ONESECOND);
                first = std::to_wstring(item.InstallEntriesCreated);
            } else if (item.InstallEntriesCreated == 1 && !item.Name.empty()) {
                text = &Msg_ForCount(seconds, MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY, MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY_ONESECOND);
            }
            // Every variant gets the same five values in this order: name or entry count, seconds,
            // files, formatted bytes, registry values.
            c.Html = MsgHtml_Format(*text, {first, std::to_wstring(seconds), std::to_wstring(item.FileCount),
                                            FormatByteCount(item.TotalBytes), std::to_wstring(item.RegistryCount)});
        } else {
            c.IconIndex = kIconWarning;
            c.Title = MESSAGE_ZQ7_HINT_DONE_NOTHING;
            c.Html = MESSAGEHTML_ZQ5_HINT_TYP3_NOTHINGDONE;
        }
        break;
    default:
        break;
    }
    return c;
}

std::wstring Hint_CountdownText(int remainingMs) {
    // Truncated, and never below 1: 9750 ms shows 9, 400 ms shows 1.
    const int seconds = remainingMs / 1000;
    const int shown = seconds < 1 ? 1 : seconds;
    return MsgHtml_Format(Msg_ForCount(shown, MESSAGEHTML_ZQ5_HINT_TIMELEFT, MESSAGEHTML_ZQ5_HINT_TIMELEFT_ONE),
                          {std::to_wstring(shown)});
}

// ---------------------------------------------------------------- notice window

TForm_ZQ5Hint::TForm_ZQ5Hint(const std::wstring& skinFolder)
    : textColour_(Logger_FontColor(skinFolder, kDefaultTextColour)) {
    Name = L"Form_ZQ5Hint";
    // A fixed product title stands in when the application title is empty.
    SetCaption(g_ApplicationTitle.empty() ? std::wstring(L"Quorvane Tidewell 7") : g_ApplicationTitle);
    Frameless = true;
    SetVisible(false);
    SetColor(clWhite);
    SetClientSize(kHintWidth, kHintHeight);

    Image_Background = &MakeControl<TImage>(*this, *this, L"Image_Background", 0, 0, kHintWidth, kHintHeight);
    Image_Background->Stretch = true;
    Label_Top = &MakeControl<TLabel>(*this, *this, L"Label_Top", 24, 22, 470, 28);
    Label_Top->AutoSize = false;
    Label_Top->SetFont(Logger_Font(-20, true, kTitleColour));
    Image_Links = &MakeControl<TImage>(*this, *this, L"Image_Links", 24, 68, 64, 64);
    HTMLabel1 = &MakeControl<THTMLabel>(*this, *this, L"HTMLabel1", 110, 68, 365, 169);
    HTMLabel1->SetFont(Logger_Font(-13, false, textColour_));
    Label_TimeLeft = &MakeControl<TLabel>(*this, *this, L"Label_TimeLeft", 24, 256, 500, 18);
    Label_TimeLeft->AutoSize = false;
    Label_TimeLeft->SetFont(Logger_Font(-12, false, textColour_));
    TolvekMouseImage3State_Close =
        &MakeControl<TTolvekMouseImage3State>(*this, *this, L"TolvekMouseImage3State_Close", 510, 8, 32, 32);
    TolvekMouseImage3State_Close->OnClick = [this](Component*) { CloseClick(); };
    // As the cancel button, the close button also answers Escape.
    CancelButton = TolvekMouseImage3State_Close;
    // Tips are set on the first show only; SlideIn calls OnShow by hand after an animated show, so
    // the guard keeps a second call from setting them again.
    OnShow = [this](Component*) {
        if (tipsSet_) return;
        tipsSet_ = true;
        ToolTips.SetTip(*TolvekMouseImage3State_Close, MESSAGE_ZQ7_TIP_CLOSE);
    };

    // FormCreate.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    // The texts are cleared after translation, so that nothing from the translated form shows
    // before SetContent.
    Label_Top->SetCaption(L"");
    HTMLabel1->SetHTMLText({});
    Label_TimeLeft->SetCaption(L"");
    Image_Background->SetPicture(Logger_LoadSkinPicture(skinFolder, L"Background_Log.bmp"));
    // The close button's pictures are drawn over the background picture at the notice's full size.
    Logger_SetCaptionButtonPictures(*TolvekMouseImage3State_Close, TCaptionGlyph::Close, skinFolder, L"but_close.png",
                                    L"but_close_hover.png", Image_Background->Picture, kHintWidth, kHintHeight, kTitleColour);
}

void TForm_ZQ5Hint::SetContent(const HintContent& content) {
    Label_Top->SetCaption(content.Title);
    HTMLabel1->SetHTMLText({content.Html});
    TPicture icon;
    // 64 pixels matches the 64-by-64 Image_Links.
    Stripe().CopyToPicture(64, icon, content.IconIndex, false, 1.0f);
    Image_Links->SetPicture(icon);
}

void TForm_ZQ5Hint::SetCountdown(int remainingMs) {
    // A plain label: a translation's mark-up must not show as text.
    Label_TimeLeft->SetCaption(Html_PlainText(Hint_CountdownText(remainingMs)));
}

void TForm_ZQ5Hint::CloseClick() {
    ClosedByUser = true;
    ToolTips.Hide();
    Hide();
}

void TForm_ZQ5Hint::SlideIn(bool animate) {
    HWND h = Handle();
    if (!h) return;
    // AnimateWindow shows the window itself, so the visible flag, repaint and OnShow are done here
    // instead of through Show; if the animation is off or fails, Show is used.
    if (animate && ::AnimateWindow(h, kSlideMs, AW_SLIDE | AW_VER_NEGATIVE | AW_ACTIVATE)) {
        visible_ = true;
        ::InvalidateRect(h, nullptr, TRUE);
        ::UpdateWindow(h);
        if (OnShow) OnShow(this);
        return;
    }
    Show();
}

void TForm_ZQ5Hint::SlideOut(bool animate) {
    // HandleIfCreated does not create a window only to hide it; Hide always runs so the form's
    // state ends hidden either way.
    HWND h = HandleIfCreated();
    if (h && animate && ::IsWindowVisible(h)) ::AnimateWindow(h, kSlideMs, AW_HIDE | AW_SLIDE | AW_VER_POSITIVE);
    Hide();
}

// Topmost keeps the notice above other windows, the tool-window style keeps it off the taskbar,
// and the control-parent style lets keyboard focus move among its controls.
DWORD TForm_ZQ5Hint::WindowExStyle() const { return WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT; }

bool TForm_ZQ5Hint::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_CLOSE) {
        // Alt+F4 is the close button too: otherwise the hidden notice would still count down.
        CloseClick();
        result = 0;
        // Handled here, so the base form never closes or destroys the window.
        return true;
    }
    return Form::HandleMessage(msg, wp, lp, result);
}

// ---------------------------------------------------------------- queue

THintWindows::THintWindows(std::wstring skinFolder, int bottomGap)
    : skinFolder_(std::move(skinFolder)), bottomGap_(bottomGap) {}

THintWindows::~THintWindows() = default;

void THintWindows::Queue(HintItem item) {
    // The lock is held for the push only, so the listener thread waits just for the deque.
    std::lock_guard guard(lock_);
    items_.push_back(std::move(item));
}

void THintWindows::QueueSetupStarted(const std::wstring& setupPath) {
    HintItem item;
    item.Type = HINT_SETUP_STARTED;
    item.Name = setupPath;
    Queue(std::move(item));
}

// The count includes the item being shown, because it stays at the front until it finishes.
size_t THintWindows::Count() const {
    std::lock_guard guard(lock_);
    return items_.size();
}

TForm_ZQ5Hint* THintWindows::ShownNotice() {
    std::lock_guard guard(lock_);
    // The pointer is read under the lock but used after it; it stays valid only until Tick pops
    // that item.
    return items_.empty() ? nullptr : items_.front().Form.get();
}

POINT THintWindows::PlaceFor(const RECT& workArea, int width, int height, int bottomGap) {
    // Example: a work area right 1920, bottom 1040 with a 550 by 290 notice and gap 40 gives 1370,
    // 710.
    return POINT{workArea.right - width, workArea.bottom - height - bottomGap};
}

HintTickResult THintWindows::Tick(int intervalMs, TForm_ZQ5_Wait* waitWindow) {
    // Only this thread removes items, and appending to a deque leaves its elements where
    // they are: the first item stays valid after the lock is let go.
    HintItem* item = nullptr;
    std::wstring startedSetup;
    {
        std::lock_guard guard(lock_);
        if (items_.empty()) return HintTickResult::Idle;
        // A setup-started item is popped at once and never gets a notice, so it costs exactly one
        // tick.
        if (items_.front().Type == HINT_SETUP_STARTED) {
            startedSetup = std::move(items_.front().Name);
            items_.pop_front();
        } else {
            item = &items_.front();
        }
    }
    if (!item) {
        // Without a watch window, as in a reboot evaluation, the started item is just dropped.
        if (waitWindow) {
            waitWindow->SetupStarted(startedSetup, TickCount());
            waitWindow->Show();
        }
        return HintTickResult::Idle;
    }

    // The tick that creates the notice does not count down; the countdown starts on the next tick.
    if (!item->Form) {
        auto form = std::make_unique<TForm_ZQ5Hint>(skinFolder_);
        // The full screen is the fallback if the work area cannot be read.
        RECT workArea{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
        const POINT at = PlaceFor(workArea, form->ClientWidth(), form->ClientHeight(), bottomGap_);
        form->SetBounds(at.x, at.y, form->Width(), form->Height());
        // Text and countdown are set before the slide, so it never shows an empty notice.
        form->SetCountdown(item->RemainingMs);
        form->SetContent(Hint_Content(*item));
        // The reference is taken before the form is moved into the item.
        TForm_ZQ5Hint& shown = *form;
        item->Form = std::move(form);
        shown.SlideIn(Animate);
        // Stamped after SlideIn, which can take the slide's time.
        item->ShownAt = TickCount();
        return HintTickResult::Idle;
    }

    bool finished = false;
    // A notice the user closed is already hidden and gets no slide-out.
    if (item->Form->ClosedByUser) {
        finished = true;
    } else {
        // With 250 ms ticks the default 10000 ms runs out after 40 ticks, ending when fewer than 1
        // ms remain.
        item->RemainingMs -= intervalMs;
        if (item->RemainingMs < 1) {
            item->Form->SlideOut(Animate);
            finished = true;
        } else {
            const DWORD now = TickCount();
            // Unsigned subtraction keeps the difference right across a wrap of the tick count.
            if (now - item->ShownAt >= kCountdownStepMs) {
                item->Form->SetCountdown(item->RemainingMs);
                item->ShownAt = now;
            }
        }
    }
    if (!finished) return HintTickResult::Idle;

    // Copied before the pop, which ends the item that item points to.
    const int type = item->Type;
    item->Form->Hide();
    // The form is moved out so that it is destroyed after the pop and outside the lock, never
    // while the listener thread could wait on it.
    std::unique_ptr<TForm_ZQ5Hint> closing = std::move(item->Form);
    {
        std::lock_guard guard(lock_);
        items_.pop_front();
    }
    closing.reset();
    // The finishing and the driver notices end the logger; the already-recording one lets
    // the recording go on with the next item.
    return type == HINT_RECORDING_FINISHED || type == HINT_DRIVER_MISSING ? HintTickResult::EndLogger
                                                                         : HintTickResult::Idle;
}
