// The cleaner pages' summary as the user sees it: the "nothing found" headline control and
// its text, the number of lines, and whether the screen still shows pixels of controls that
// are gone (what the window shows against what its controls draw afresh).
#pragma once

#include "Cleaner_Zusammenfassung.h"
#include "HTMLabel.h"
#include "ui_stdctrls.h"
#include "ui_testhooks.h"

#include "controls/controls_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace cleanertest {

inline const zq::ui::THTMLabel* Headline(const zq::ui::TScrollBox& box) {
    return dynamic_cast<const zq::ui::THTMLabel*>(box.FindComponent(L"HTMLabel_Zusammenfassung_Headline"));
}

// Pixels of the box where the screen differs from a fresh drawing of its controls, once
// every pending paint of the window is done.
inline int StalePixels(zq::ui::TScrollBox& box) {
    HWND boxWindow = box.Handle();
    ::RedrawWindow(::GetAncestor(boxWindow, GA_ROOT), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const zq::ui::Bitmap32 screen = zq::ui::testhooks::CaptureFromScreen(boxWindow);
    const zq::ui::Bitmap32 fresh = zq::ui::testhooks::Capture(boxWindow);
    if (screen.Width() != fresh.Width() || screen.Height() != fresh.Height() || screen.Width() == 0) return -1;
    int differ = 0;
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x) differ += screen.Pixel(x, y) != fresh.Pixel(x, y) ? 1 : 0;
    return differ;
}

// One state a user brings the page into, and what the summary and the status show then.
struct SummaryStep {
    const char* Name;
    std::function<void()> Action;
    bool HeadlineShown;
    int Lines;
    std::function<std::wstring()> Status;
};

// Runs the steps in order on a page that is on the screen; after each one the headline is
// there exactly when expected (with the page's empty-result text), the lines are as many as
// expected, the status says what the list holds, and the screen shows nothing else. The
// page's picture as the screen shows it is saved after each step.
inline void CheckSummarySteps(zq::ui::Form& page, zq::ui::TScrollBox& box, const TCleanerZusammenfassung& summary,
                              const std::function<std::wstring()>& status, const std::wstring& pictureName,
                              const std::vector<SummaryStep>& steps) {
    for (const SummaryStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Action();
        const zq::ui::THTMLabel* headline = Headline(box);
        EXPECT_EQ(headline != nullptr, step.HeadlineShown);
        if (headline) {
            ASSERT_FALSE(headline->HTMLText().empty());
            const std::wstring& text = headline->HTMLText().front();
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), summary.EmptyHeadline.size())),
                      summary.EmptyHeadline);
            EXPECT_TRUE(headline->Visible());
        }
        EXPECT_EQ(summary.LineCount, step.Lines);
        EXPECT_EQ(status(), step.Status());
        EXPECT_EQ(StalePixels(box), 0);
        ::RedrawWindow(page.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        EXPECT_TRUE(zq::ui::testhooks::CaptureFromScreen(page.Handle())
                        .SaveToPng(zqtest::PagePicturePath(pictureName + L"_" +
                                                           std::wstring(step.Name, step.Name + std::strlen(step.Name)))));
    }
}

} // namespace cleanertest
