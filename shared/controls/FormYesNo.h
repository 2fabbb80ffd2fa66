// The program's own message dialog: an HTML text with an icon from the skin's strip on
// the skin's background picture, as a yes/no question or a notice with one OK button,
// optionally with a "remember" check box. Also the modal loop that every dialog uses.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "ui_bitmap32.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <functional>
#include <string>

namespace zq::ui {

// Shows the form and runs messages until it is hidden again; every other window of the
// thread is disabled meanwhile. A WM_QUIT that arrives ends the loop and is posted again.
void Form_ShowModal(Form& form);
// Called once a modal form is shown (tests answer dialogs through it); empty: none.
void Form_SetModalShownHook(std::function<void(Form&)> hook);
// Asked while a modal form runs: true ends the loop (the program is closing).
void Form_SetModalAbortCheck(std::function<bool()> check);

class TForm_YesNo : public Form {
public:
    TForm_YesNo();
    std::wstring ClassName() const override { return L"TForm_YesNo"; }

    TImage* Image_Back = nullptr;
    TImage* Image1 = nullptr;
    THTMLabel* HTMLabel1 = nullptr;
    TCheckBox* CheckBox_Remember = nullptr;
    TVurnButton* Button_Ja = nullptr;
    TVurnButton* Button_Nein = nullptr;
    TVurnButton* Button_Ok = nullptr;

    // 0 open, 6 yes, 7 no, 99 OK.
    int RESULT = 0;

    // The default answer of a question (no by default 7, else yes): its button has the
    // focus when the dialog shows, so Enter gives it. Escape closes a notice like OK; a
    // question stays open on Escape and on the system's close keys.
    void SetDefaultNo(bool no);
    bool DefaultNo() const { return defaultNo_; }
    // Shows the three buttons as a question or as a notice with OK only.
    void SetQuestion(bool question);

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override;

private:
    void Answer(int result);
    bool defaultNo_ = false;
};

// The dialog being shown, or null.
TForm_YesNo* Msg_CurrentDialog();

// The shared background picture: read from the skin folder's "Background_Asker.bmp" on
// first use and kept for the whole run.
const TPicture& Msg_BackgroundPicture();

// Question: 6 yes or 7 no (also 7 when the dialog ended because the program closes).
int Msg_AskYesNo(const TPicture* icon, const std::wstring& html, const std::wstring& caption, int defaultAnswer,
                 bool& remember, bool showRemember, const std::wstring& rememberText);
void Msg_ShowOkMessage(const TPicture* icon, const std::wstring& html, const std::wstring& caption, bool& remember,
                       bool showRemember, const std::wstring& rememberText);
// Notice with stripe cell 25 and no remember box.
void Msg_ShowNotice(const std::wstring& html, const std::wstring& caption);

// Centres a top-level form on the primary screen.
void Form_CenterOnScreen(Form& form);
// Centres the form over the owner's window (it may reach beyond the owner's edges).
void Form_CenterOver(Form& form, HWND owner);

} // namespace zq::ui
