// Helpers of the main program's tests: the default skin of the build, and answering the
// modal dialogs that a test opens.
#pragma once

#include "FormYesNo.h"
#include "SkinAll.h"
#include "controls/controls_test_support.h"
#include "stripeskins.h"

#include <functional>

namespace zqtest {

inline std::wstring DefaultSkin() { return OutDir() + L"\\skins\\default"; }

// Uses the build's default skin while it lives.
class UseDefaultSkin {
public:
    UseDefaultSkin() : old_(zq::ui::Skin_Folder()) {
        zq::ui::Skin_SetFolder(DefaultSkin());
        zq::ui::Stripe().LoadFromStripeFile(DefaultSkin() + L"\\stripe.png");
    }
    ~UseDefaultSkin() { zq::ui::Skin_SetFolder(old_); }
    UseDefaultSkin(const UseDefaultSkin&) = delete;
    UseDefaultSkin& operator=(const UseDefaultSkin&) = delete;

private:
    std::wstring old_;
};

// Answers every modal form shown while it lives.
class AnswerDialogs {
public:
    explicit AnswerDialogs(std::function<void(zq::ui::Form&)> answer) {
        zq::ui::Form_SetModalShownHook(std::move(answer));
    }
    ~AnswerDialogs() { zq::ui::Form_SetModalShownHook({}); }
    AnswerDialogs(const AnswerDialogs&) = delete;
    AnswerDialogs& operator=(const AnswerDialogs&) = delete;
};

} // namespace zqtest
