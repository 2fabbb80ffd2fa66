// The logger's watch window: a translucent band on top of everything with the setup's file
// name and the buttons that end or abort the recording; the window is dragged by its face.
#include "FormWaiter.h"
#include "text_helpers.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "logger_skin.h"
#include "stripeskins.h"
#include "ui_gdi.h"

#include <cstdio>

using namespace zq::ui;

namespace {

// Window size in pixels; the constructor uses it for the client area, the background and the
// caption button pictures.
constexpr int kWaiterWidth = 810;
constexpr int kWaiterHeight = 155;
// Distance of the window from the top of the screen.
constexpr int kTop = 16;
// Opacity out of 255, applied in HandleCreated.
constexpr BYTE kAlpha = 240;
// Cell indices into the stripe skin, each copied at 32 pixels in the constructor.
constexpr int kIconTime = 55;
constexpr int kIconFiles = 47;
constexpr int kIconRegistry = 58;
constexpr int kIconStop = 7;
// Colours of the header text, of the setup's file name and of the hint and caption texts, in that
// order.
constexpr COLORREF kTextColour = RGB(0x30, 0x34, 0x38);
constexpr COLORREF kNameColour = RGB(0x0B, 0x6E, 0xA8);
constexpr COLORREF kHintColour = RGB(0x55, 0x5B, 0x61);
// Posted after a restore: the style change needs the window hidden for a moment, which
// must not happen inside the restore itself.
constexpr UINT WM_WAITER_RESTORED = WM_APP + 0x105;

// A one-line label that ends in "..." when its text is wider than the label.
class TEndEllipsisLabel : public TLabel {
public:
    // The caption is drawn on one line across the whole label, vertically centred on a transparent
    // background. The DC's mode and colour are put back afterwards.
    void Paint(HDC dc) override {
        RECT r{0, 0, Width(), Height()};
        SelectedObject font(dc, font_.Handle());
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = ::SetTextColor(dc, ColorToRGB(font_.Color));
        ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
                    DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER);
        ::SetTextColor(dc, oldColour);
        ::SetBkMode(dc, oldMode);
    }
};

// AutoSize is turned off so that each label keeps the size given here; the ellipsis and the word
// wrap need a fixed width.
template <typename T>
T& MakeLabel(Component& owner, WinControl& parent, const wchar_t* name, int left, int top, int width, int height,
             const TFont& font) {
    T& label = MakeControl<T>(owner, parent, name, left, top, width, height);
    label.AutoSize = false;
    label.SetFont(font);
    return label;
}

// The number is padded to at least two digits and never cut: 5 -> "05", 123 -> "123".
std::wstring TwoDigits(unsigned value) {
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%02u", value);
    return buf;
}

} // namespace

TForm_ZQ5_Wait::TForm_ZQ5_Wait(std::wstring skinFolder) : skinFolder_(std::move(skinFolder)) {
    Name = L"Form_ZQ5_Wait";
    SetCaption(WAIT_WINDOW_CAPTION);
    Frameless = true;
    SetVisible(false);
    SetColor(clWhite);
    SetClientSize(kWaiterWidth, kWaiterHeight);
    // The horizontal position depends on the screen width; see PlaceFor.
    const POINT at = PlaceFor(::GetSystemMetrics(SM_CXSCREEN));
    SetBounds(at.x, at.y, kWaiterWidth, kWaiterHeight);

    Image_Background = &MakeControl<TImage>(*this, *this, L"Image_Background", 0, 0, kWaiterWidth, kWaiterHeight);
    Image_Background->Stretch = true;
    VurnLabel_Header1 =
        &MakeLabel<TLabel>(*this, *this, L"VurnLabel_Header1", 24, 18, 540, 28, Logger_Font(-21, true, kTextColour));
    VurnLabel_Header2 = &MakeLabel<TEndEllipsisLabel>(*this, *this, L"VurnLabel_Header2", 24, 52, 540, 24,
                                                      Logger_Font(-16, true, kNameColour));
    VurnLabel_Header3 =
        &MakeLabel<TLabel>(*this, *this, L"VurnLabel_Header3", 24, 86, 540, 48, Logger_Font(-13, false, kHintColour));
    VurnLabel_Header3->WordWrap = true;

    // After AutoWidth and the margins are switched off, the bounds are set again, so each button
    // is 200 by 40 pixels at x 586.
    auto makeButton = [this](const wchar_t* name, int top) -> TVurnButton& {
        TVurnButton& b = MakeControl<TVurnButton>(*this, *this, name, 586, top, 200, 40);
        b.AutoWidth = false;
        b.AlignWithMargins = false;
        b.SetBounds(586, top, 200, 40);
        TFont f = b.Font();
        f.Height = -13;
        b.SetFont(f);
        return b;
    };
    // Stop sits at y 48 and Abort at y 100, leaving 12 pixels between the two 40-pixel buttons.
    VurnButton_Stop = &makeButton(L"VurnButton_Stop", 48);
    VurnButton_Stop->ActionButton = true;
    VurnButton_Abort = &makeButton(L"VurnButton_Abort", 100);
    TolvekMouseImage3State_Minimize =
        &MakeControl<TTolvekMouseImage3State>(*this, *this, L"TolvekMouseImage3State_Minimize", 770, 8, 32, 32);

    // Kept from the earlier watch window, which showed the recording's progress.
    Image_Time = &MakeControl<TImage>(*this, *this, L"Image_Time", 24, 110, 32, 32);
    Image_Files = &MakeControl<TImage>(*this, *this, L"Image_Files", 204, 110, 32, 32);
    Image_Registry = &MakeControl<TImage>(*this, *this, L"Image_Registry", 384, 110, 32, 32);
    const TFont captionFont = Logger_Font(-11, false, kHintColour);
    Label_TimeCaption = &MakeLabel<TLabel>(*this, *this, L"Label_TimeCaption", 62, 108, 130, 16, captionFont);
    Label_FilesCaption = &MakeLabel<TLabel>(*this, *this, L"Label_FilesCaption", 242, 108, 130, 16, captionFont);
    Label_RegistryCaption = &MakeLabel<TLabel>(*this, *this, L"Label_RegistryCaption", 422, 108, 130, 16, captionFont);
    auto makeCounter = [this](const wchar_t* name, int left) -> TVurnLabelGDIP& {
        TVurnLabelGDIP& l = MakeControl<TVurnLabelGDIP>(*this, *this, name, left, 124, 130, 20);
        l.SetFont(Logger_Font(-14, true, kTextColour));
        return l;
    };
    VurnLabelGDIP_Time = &makeCounter(L"VurnLabelGDIP_Time", 62);
    VurnLabelGDIP_Files = &makeCounter(L"VurnLabelGDIP_Files", 242);
    VurnLabelGDIP_Registry = &makeCounter(L"VurnLabelGDIP_Registry", 422);
    TolvekMouseImage3State_Stop =
        &MakeControl<TTolvekMouseImage3State>(*this, *this, L"TolvekMouseImage3State_Stop", 540, 110, 32, 32);
    // These controls are still built, translated and given icons below; they are only hidden.
    for (Control* hidden : std::initializer_list<Control*>{Image_Time, Image_Files, Image_Registry, Label_TimeCaption,
                                                           Label_FilesCaption, Label_RegistryCaption,
                                                           VurnLabelGDIP_Time, VurnLabelGDIP_Files,
                                                           VurnLabelGDIP_Registry, TolvekMouseImage3State_Stop})
        hidden->SetVisible(false);

    VurnButton_Stop->OnClick = [this](Component*) {
        if (OnStop) OnStop();
    };
    // The stop image shares the Stop button's handler, so both end the recording through OnStop.
    TolvekMouseImage3State_Stop->OnClick = VurnButton_Stop->OnClick;
    VurnButton_Abort->OnClick = [this](Component*) {
        if (OnAbort) OnAbort();
    };
    TolvekMouseImage3State_Minimize->OnClick = [this](Component*) { MinimizeClick(); };
    // Only a left press starts a drag. The buttons are not in the face list below, so their clicks
    // work as usual.
    const TMouseEvent drag = [this](Component*, TMouseButton button, WPARAM, int, int) {
        if (button == TMouseButton::Left) StartDrag();
    };
    for (Control* face : std::initializer_list<Control*>{Image_Background, VurnLabel_Header1, VurnLabel_Header2,
                                                         VurnLabel_Header3, Image_Time, Image_Files, Image_Registry,
                                                         Label_TimeCaption, Label_FilesCaption, Label_RegistryCaption,
                                                         VurnLabelGDIP_Time, VurnLabelGDIP_Files,
                                                         VurnLabelGDIP_Registry})
        face->OnMouseDown = drag;
    // Enter reports the end of the installation; Escape does nothing, so that a stray key
    // never aborts a recording.
    DefaultButton = VurnButton_Stop;
    // The tooltip is registered on the first show only; later shows just move the focus.
    OnShow = [this](Component*) {
        if (!tipsSet_) {
            tipsSet_ = true;
            ToolTips.SetTip(*TolvekMouseImage3State_Minimize, MESSAGE_ZQ7_TIP_MINIMIZE);
        }
        // Focus goes to Stop on every show, matching DefaultButton.
        VurnButton_Stop->SetFocus();
    };

    // FormCreate.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    VurnLabel_Header1->SetCaption(MESSAGE_ZQWAITER_HEADER1_ZQ7);
    VurnLabel_Header2->SetCaption(L"");
    VurnLabel_Header3->SetCaption(MESSAGE_ZQWAITER_HEADER2_ZQ7);
    VurnButton_Stop->SetCaption(MESSAGE_ZQWAITER_STOPBUTTON);
    VurnButton_Abort->SetCaption(MESSAGE_ABORT);
    Label_TimeCaption->SetCaption(MESSAGE_ZQWAITER_TIME);
    Label_FilesCaption->SetCaption(MESSAGE_ZQWAITER_FILES);
    Label_RegistryCaption->SetCaption(MESSAGE_ZQWAITER_REGISTRY);
    // The counters stay blank until ShowCounters fills them.
    for (TVurnLabelGDIP* counter : {VurnLabelGDIP_Time, VurnLabelGDIP_Files, VurnLabelGDIP_Registry})
        counter->SetCaption(L"");

    TStripeSkinner& strip = Stripe();
    const std::pair<TImage*, int> icons[] = {{Image_Time, kIconTime}, {Image_Files, kIconFiles},
                                             {Image_Registry, kIconRegistry}};
    for (const auto& [image, cell] : icons) {
        TPicture icon;
        strip.CopyToPicture(32, icon, cell, false, 1.0f);
        image->SetPicture(icon);
    }
    TPicture stop;
    strip.CopyToPicture(32, stop, kIconStop, false, 1.0f);
    // All three states get the same picture, so the stop image does not change under the mouse or
    // when pressed.
    TolvekMouseImage3State_Stop->SetPicture_Highlight(&stop);
    TolvekMouseImage3State_Stop->SetPicture_Pressed(&stop);
    TolvekMouseImage3State_Stop->SetPicture_Normal(&stop);

    // The background is stretched over the whole window, since Stretch was set at creation.
    Image_Background->SetPicture(Logger_LoadSkinPicture(skinFolder_, L"Background_LogWait.bmp"));
    Logger_SetCaptionButtonPictures(*TolvekMouseImage3State_Minimize, TCaptionGlyph::Minimize, skinFolder_,
                                    L"but_minimize.png", L"but_minimize_hover.png", Image_Background->Picture, kWaiterWidth,
                                    kWaiterHeight, kTextColour);
}

POINT TForm_ZQ5_Wait::PlaceFor(int screenWidth) {
    // On a screen 1920 wide the window goes to x = (1920 - 810) / 2 = 555, y = 16. Below 1024 it
    // sits at the left edge.
    return POINT{screenWidth >= 1024 ? (screenWidth - kWaiterWidth) / 2 : 0, kTop};
}

void TForm_ZQ5_Wait::SetupStarted(const std::wstring& setupPath, DWORD now) {
    // The start time is kept so that ShowCounters can subtract it. Unsigned subtraction stays
    // right even when the millisecond counter wraps between the two calls.
    startedAt_ = now;
    // Only the file name is shown; a name wider than 540 pixels ends in "...".
    VurnLabel_Header2->SetCaption(Path_FileNameOf(setupPath));
}

// The time is computed from startedAt_, so SetupStarted must have been called for this recording
// first.
void TForm_ZQ5_Wait::ShowCounters(DWORD now, uint32_t loggedFiles, uint64_t registryValues) {
    VurnLabelGDIP_Time->SetCaption(ElapsedText(now - startedAt_));
    VurnLabelGDIP_Files->SetCaption(std::to_wstring(loggedFiles));
    VurnLabelGDIP_Registry->SetCaption(std::to_wstring(registryValues));
}

std::wstring TForm_ZQ5_Wait::ElapsedText(DWORD elapsedMs) {
    const unsigned seconds = elapsedMs / 1000;
    // 125000 ms is 125 s, giving "02:05" plus the minutes word. 3725000 ms is 3725 s, giving
    // "01:02" plus the hours word. Past an hour the seconds are dropped.
    if (seconds < 3600) return TwoDigits(seconds / 60) + L":" + TwoDigits(seconds % 60) + L" " + MESSAGE_MINUTES;
    return TwoDigits(seconds / 3600) + L":" + TwoDigits(seconds / 60 % 60) + L" " + MESSAGE_HOURS;
}

void TForm_ZQ5_Wait::MinimizeClick() {
    HWND h = HandleIfCreated();
    // Nothing happens without a window, with a hidden window, or when it is already minimized.
    if (!h || !::IsWindowVisible(h) || ::IsIconic(h)) return;
    ToolTips.Hide();
    // The tool-window style is removed first, so the minimized window gets a taskbar button to be
    // restored from. The flag tells the restore handling to put the style back.
    SetToolWindow(false);
    minimizedWithButton_ = true;
    ::ShowWindow(h, SW_MINIMIZE);
}

void TForm_ZQ5_Wait::SetToolWindow(bool tool) {
    HWND h = HandleIfCreated();
    if (!h) return;
    const LONG_PTR style = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
    // The window is left alone when the style already has the wanted form.
    const LONG_PTR wanted = tool ? (style | WS_EX_TOOLWINDOW) : (style & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
    if (wanted == style) return;
    // The taskbar looks at the style only when a window is shown.
    const bool shown = ::IsWindowVisible(h) != FALSE;
    // Removing the style leaves the window hidden; MinimizeClick's SW_MINIMIZE then shows it
    // minimized. Adding the style shows the window again straight away.
    if (shown) ::ShowWindow(h, SW_HIDE);
    ::SetWindowLongPtrW(h, GWL_EXSTYLE, wanted);
    if (shown && tool) ::ShowWindow(h, SW_SHOW);
}

void TForm_ZQ5_Wait::StartDrag() {
    HWND h = HandleIfCreated();
    if (!h) return;
    ::ReleaseCapture();
    ::SendMessageW(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

DWORD TForm_ZQ5_Wait::WindowExStyle() const {
    // Always on top, with no taskbar button, layered so the alpha can be set, and a control parent
    // so Tab moves between its controls.
    return WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_CONTROLPARENT;
}

void TForm_ZQ5_Wait::HandleCreated() {
    // The alpha needs the window handle, so it is set once the base class has created it.
    Form::HandleCreated();
    ::SetLayeredWindowAttributes(HandleIfCreated(), 0, kAlpha, LWA_ALPHA);
}

bool TForm_ZQ5_Wait::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_CLOSE:
        // Alt+F4 would leave a recording running with no way to end it: only the buttons
        // end the watch (the logger hides the window).
        result = 0;
        return true;
    case WM_SIZE:
        // The restore is only noted here, and the style is changed after this WM_SIZE has been
        // handled, because it hides the window for a moment.
        if (wp == SIZE_RESTORED && minimizedWithButton_) ::PostMessageW(HandleIfCreated(), WM_WAITER_RESTORED, 0, 0);
        return Form::HandleMessage(msg, wp, lp, result);
    case WM_WAITER_RESTORED:
        // The window may have been minimized again before the posted message arrived; in that case
        // the flag stays and the style is left for the next restore.
        if (minimizedWithButton_ && !::IsIconic(HandleIfCreated())) {
            minimizedWithButton_ = false;
            SetToolWindow(true);
        }
        // The posted message is fully handled here and never reaches the base form.
        result = 0;
        return true;
    default:
        return Form::HandleMessage(msg, wp, lp, result);
    }
}
