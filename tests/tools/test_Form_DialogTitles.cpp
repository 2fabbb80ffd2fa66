// The dialogs of the tools entry whose titles the language files carry: each one, made
// while a shipped language is loaded, shows that language's title; with a picture of each
// dialog, title bar included, in English and in German.
#include "FormFA_Edit.h"
#include "Form_SnapShots_Protocoll.h"
#include "Form_Snapshots.h"
#include "Form_Snapshots_Compare.h"
#include "ui_gdi.h"
#include "ui_testhooks.h"
#include "win_handles.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zq::ui;

namespace {

// The window as the system frames it: the frame the system draws for WM_PRINT, the title
// bar as the system draws a window's caption, and the client area the controls paint.
Bitmap32 FramedPicture(HWND hwnd) {
    RECT window{}, client{};
    if (!::GetWindowRect(hwnd, &window) || !::GetClientRect(hwnd, &client)) return {};
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    const int width = window.right - window.left, height = window.bottom - window.top;
    WindowDC screen(nullptr);
    zq::unique_hdc memory(::CreateCompatibleDC(screen.get()));
    zq::unique_hgdiobj bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
    Bitmap32 framed;
    {
        SelectedObject selected(memory.get(), bitmap.get());
        ::SendMessageW(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(memory.get()), PRF_NONCLIENT);
        // Without a window manager the printed frame leaves its title bar blank.
        const int border = origin.x - window.left;
        RECT caption{border, border, width - border, origin.y - window.top};
        ::DrawCaption(hwnd, memory.get(), &caption, DC_ACTIVE | DC_TEXT | DC_ICON | DC_GRADIENT);
        framed = Bitmap32::FromDC(memory.get(), 0, 0, width, height);
    }
    framed.CopyFrom(testhooks::Capture(hwnd), origin.x - window.left, origin.y - window.top);
    return framed;
}

std::wstring WindowText(HWND hwnd) {
    wchar_t text[256] = {};
    ::GetWindowTextW(hwnd, text, 256);
    return text;
}

struct TitleCase {
    const wchar_t* Class;
    std::function<std::unique_ptr<Form>(TModuleHost&)> Make;
    const wchar_t* German;
    const wchar_t* English;
};

template <class T>
std::function<std::unique_ptr<Form>(TModuleHost&)> Maker() {
    return [](TModuleHost& host) { return std::make_unique<T>(host); };
}

} // namespace

TEST(DialogTitles, EachDialogShowsTheTitleOfTheLoadedLanguage) {
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    const TitleCase cases[] = {
        {L"TForm_FA_Edit", Maker<TForm_FA_Edit>(), L"Dateizuordnung bearbeiten", L"Edit file association"},
        {L"TForm_SnapShotNew", Maker<TForm_SnapShotNew>(), L"Name des Snapshots festlegen", L"Name the snapshot"},
        {L"TForm_Snapshots_Compare", Maker<TForm_Snapshots_Compare>(), L"Snapshots vergleichen",
         L"Compare snapshots"},
        {L"TForm_SnapShots_Protocoll", Maker<TForm_SnapShots_Protocoll>(),
         L"Installationsprotokoll aus 2 Snapshots erstellen", L"Create an installation log from 2 snapshots"},
    };
    for (const std::wstring language : {L"en-us", L"de-de"}) {
        const bool english = language == L"en-us";
        zqtest::UseShippedLanguage shipped(language);
        ASSERT_TRUE(shipped.Loaded()) << language;
        for (const TitleCase& c : cases) {
            SCOPED_TRACE(std::wstring(c.Class) + L" " + language);
            const std::wstring title = english ? c.English : c.German;
            std::unique_ptr<Form> dialog = c.Make(host);
            EXPECT_EQ(dialog->ClassName(), c.Class);
            EXPECT_EQ(dialog->Caption(), title);
            dialog->Show();
            PumpMessagesFor(100);
            EXPECT_EQ(WindowText(dialog->Handle()), title);
            EXPECT_TRUE(FramedPicture(dialog->Handle())
                            .SaveToPng(zqtest::PagePicturePath(std::wstring(c.Class) +
                                                               (english ? L"_english" : L"_german"))));
        }
    }
}
