// The message dialog, its shared background picture and the modal loop of all dialogs.
#include "FormYesNo.h"

#include "ProjectMessages.h"
#include "SkinAll.h"
#include "stripeskins.h"

#include <vector>

namespace zq::ui {

namespace {

// Hook and check live in function-local statics, built on first use, so a setter called while
// another file is being initialised still finds them constructed.
std::function<void(Form&)>& ModalShownHook() {
    static std::function<void(Form&)> hook;
    return hook;
}

std::function<bool()>& ModalAbortCheck() {
    static std::function<bool()> check;
    return check;
}

// Set by RunDialog for the span of its modal loop and cleared right after; Msg_CurrentDialog
// returns it.
TForm_YesNo* g_CurrentDialog = nullptr;

// lp points to the pair (the form's own window, the list). Each visible and enabled window of the
// thread other than the form is added, and TRUE keeps the enumeration going.
BOOL CALLBACK CollectEnabledWindow(HWND hwnd, LPARAM lp) {
    auto* list = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(lp);
    if (hwnd != list->first && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) list->second->push_back(hwnd);
    return TRUE;
}

} // namespace

void Form_SetModalShownHook(std::function<void(Form&)> hook) { ModalShownHook() = std::move(hook); }
void Form_SetModalAbortCheck(std::function<bool()> check) { ModalAbortCheck() = std::move(check); }

void Form_CenterOnScreen(Form& form) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centres in the work area, which leaves out the taskbar: a 460 wide form on a work area from
    // 0 to 1920 gets left 730.
    form.SetBounds(work.left + (work.right - work.left - form.Width()) / 2,
                   work.top + (work.bottom - work.top - form.Height()) / 2, form.Width(), form.Height());
}

void Form_CenterOver(Form& form, HWND owner) {
    RECT o{};
    ::GetWindowRect(owner, &o);
    form.SetBounds(o.left + (o.right - o.left - form.Width()) / 2, o.top + (o.bottom - o.top - form.Height()) / 2,
                   form.Width(), form.Height());
}

void Form_ShowModal(Form& form) {
    HWND self = form.Handle();
    if (!self) return;
    std::vector<HWND> disabled;
    std::pair<HWND, std::vector<HWND>*> collect{self, &disabled};
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&collect));
    // Only windows that were enabled are collected, so only those are enabled again afterwards;
    // windows the caller had disabled stay disabled.
    for (HWND h : disabled) ::EnableWindow(h, FALSE);

    form.Show();
    ::SetForegroundWindow(self);
    ::SetFocus(self);
    if (auto& hook = ModalShownHook(); hook) hook(form);

    bool quit = false;
    WPARAM quitCode = 0;
    while (form.Visible() && !quit) {
        // The abort check runs once per round, and the wait below ends after at most 50 ms, so a
        // closing program ends the dialog within about that time even when no messages arrive.
        if (auto& check = ModalAbortCheck(); check && check()) break;
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quit = true;
                // The quit code is kept and posted again after cleanup, so the outer message loop
                // still sees WM_QUIT.
                quitCode = m.wParam;
                break;
            }
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
            // Draining stops once the form is hidden, leaving later messages in the queue for the
            // caller's loop.
            if (!form.Visible()) break;
        }
        if (form.Visible() && !quit) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    // Windows destroyed while the dialog ran are skipped; the rest are enabled again before the
    // form hides.
    for (HWND h : disabled)
        if (::IsWindow(h)) ::EnableWindow(h, TRUE);
    // Hiding here also covers the abort and quit exits, where the form is still visible.
    form.Hide();
    if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
}

// ---------------------------------------------------------------- TForm_YesNo

TForm_YesNo::TForm_YesNo() {
    Name = L"Form_YesNo";
    SetColor(clWhite);
    SetClientSize(460, 180);
    Form_CenterOnScreen(*this);

    Image_Back = &Make<TImage>();
    Image_Back->Name = L"Image_Back";
    Image_Back->SetParent(this);
    Image_Back->SetBounds(0, 0, 460, 180);

    Image1 = &Make<TImage>();
    Image1->Name = L"Image1";
    Image1->SetParent(this);
    Image1->SetBounds(8, 16, 64, 64);

    HTMLabel1 = &Make<THTMLabel>();
    HTMLabel1->Name = L"HTMLabel1";
    HTMLabel1->SetParent(this);
    HTMLabel1->SetBounds(88, 16, 368, 92);
    HTMLabel1->Transparent = true;

    CheckBox_Remember = &Make<TCheckBox>();
    CheckBox_Remember->Name = L"CheckBox_Remember";
    CheckBox_Remember->SetParent(this);
    CheckBox_Remember->SetBounds(88, 114, 360, 20);
    CheckBox_Remember->SetColor(clWhite);

    // Each button's click stores its answer code in RESULT through Answer: Button_Ja 6,
    // Button_Nein 7, Button_Ok 99.
    auto button = [this](TVurnButton*& b, const wchar_t* name, int left, int top, int height, int answer) {
        b = &Make<TVurnButton>();
        b->Name = name;
        b->SetParent(this);
        b->AutoWidth = false;
        b->AlignWithMargins = false;
        b->SetBounds(left, top, 96, height);
        b->OnClick = [this, answer](Component*) { Answer(answer); };
    };
    button(Button_Ja, L"Button_Ja", 133, 140, 29, 6);
    button(Button_Nein, L"Button_Nein", 237, 140, 29, 7);
    button(Button_Ok, L"Button_Ok", 182, 140, 27, 99);
    Skin_ApplyButtonsInForm(*this);
    SetQuestion(true);
    OnShow = [this](Component*) {
        if (DefaultButton) DefaultButton->SetFocus();
    };
}

void TForm_YesNo::SetDefaultNo(bool no) {
    defaultNo_ = no;
    // In notice mode only the flag is stored; the next SetQuestion(true) picks it up.
    if (!Button_Ok->Visible()) DefaultButton = no ? Button_Nein : Button_Ja;
}

void TForm_YesNo::SetQuestion(bool question) {
    Button_Ja->SetVisible(question);
    Button_Nein->SetVisible(question);
    Button_Ok->SetVisible(!question);
    DefaultButton = question ? (defaultNo_ ? Button_Nein : Button_Ja) : Button_Ok;
    // A question needs an answer: Escape, like Alt+F4, leaves it open.
    CancelButton = question ? nullptr : Button_Ok;
}

DWORD TForm_YesNo::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

DWORD TForm_YesNo::WindowExStyle() const { return WS_EX_TOPMOST; }

void TForm_YesNo::Answer(int result) {
    // RESULT is set before Close, so the WM_CLOSE that follows is no longer swallowed by
    // HandleMessage.
    RESULT = result;
    Close();
}

// While RESULT is still 0, a WM_CLOSE is marked handled with result 0 and never reaches Form; once
// a button has answered, it passes through to the base class.
bool TForm_YesNo::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_CLOSE:
        // Only a button answers the dialog: the system's close keys do nothing.
        if (RESULT == 0) {
            result = 0;
            return true;
        }
        break;
    default:
        break;
    }
    return Form::HandleMessage(msg, wp, lp, result);
}

TForm_YesNo* Msg_CurrentDialog() { return g_CurrentDialog; }

const TPicture& Msg_BackgroundPicture() {
    static TPicture picture;
    static bool loaded = false;
    // loaded is set only once the skin folder is known: earlier calls return the empty picture,
    // and a later call still loads it.
    if (!loaded && !Skin_Folder().empty()) {
        loaded = true;
        picture = Skin_LoadPicture(L"Background_Asker.bmp");
    }
    return picture;
}

namespace {

int RunDialog(const TPicture* icon, const std::wstring& html, const std::wstring& caption, bool question,
              int defaultAnswer, bool& remember, bool showRemember, const std::wstring& rememberText) {
    TForm_YesNo dialog;
    const TPicture& back = Msg_BackgroundPicture();
    if (!back.Empty()) dialog.Image_Back->SetPicture(back);
    if (icon) dialog.Image1->SetPicture(*icon);
    dialog.HTMLabel1->SetCaption(html);
    dialog.CheckBox_Remember->SetVisible(showRemember);
    dialog.CheckBox_Remember->SetCaption(rememberText);
    dialog.CheckBox_Remember->SetChecked(remember);
    // Without the check box the text takes its row too: 16 + 113 reaches 129, just above the
    // buttons at 140.
    if (!showRemember) dialog.HTMLabel1->SetHeight(113);
    dialog.SetCaption(caption);
    dialog.Button_Ja->SetCaption(MESSAGE_ASKER_YES);
    dialog.Button_Nein->SetCaption(MESSAGE_ASKER_NO);
    dialog.Button_Ok->SetCaption(MESSAGE_ASKER_OK);
    dialog.Button_Nein->SetTop(dialog.Button_Ja->Top());
    dialog.SetQuestion(question);
    // A default of 7 makes No the default button; any other value leaves Yes.
    if (question) dialog.SetDefaultNo(defaultAnswer == 7);
    else dialog.Button_Ok->SetTop(dialog.Button_Ja->Top());
    g_CurrentDialog = &dialog;
    Form_ShowModal(dialog);
    g_CurrentDialog = nullptr;
    remember = showRemember ? dialog.CheckBox_Remember->Checked() : remember;
    // RESULT stays 0 when the loop ended through the abort check or WM_QUIT without a button being
    // pressed.
    return dialog.RESULT;
}

} // namespace

int Msg_AskYesNo(const TPicture* icon, const std::wstring& html, const std::wstring& caption, int defaultAnswer,
                 bool& remember, bool showRemember, const std::wstring& rememberText) {
    int r = RunDialog(icon, html, caption, true, defaultAnswer, remember, showRemember, rememberText);
    // Every code but 6 counts as no, so the 0 of an aborted loop gives 7.
    return r == 6 ? 6 : 7;
}

void Msg_ShowOkMessage(const TPicture* icon, const std::wstring& html, const std::wstring& caption, bool& remember,
                       bool showRemember, const std::wstring& rememberText) {
    RunDialog(icon, html, caption, false, 0, remember, showRemember, rememberText);
}

void Msg_ShowNotice(const std::wstring& html, const std::wstring& caption) {
    Msg_BackgroundPicture();
    TPicture icon;
    Stripe().CopyToPicture(64, icon, 25, false, 1.0f);
    bool remember = false;
    Msg_ShowOkMessage(&icon, html, caption, remember, false, MESSAGE_REBOOT_NEEDED_CHECKBOX);
}

} // namespace zq::ui
