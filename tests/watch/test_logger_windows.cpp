// The logger's windows: byte counts and notice texts, the notice queue worked off tick by
// tick, the watch window's buttons, keys and counters, and the pictures of both windows.
#include "FormWaiter.h"
#include "Form_Hint.h"
#include "HTMLabel.h"
#include "ProjectMessages.h"
#include "SkinAll.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "logger_skin.h"
#include "ui_testhooks.h"

#include "controls/controls_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zq::ui;

namespace {



// The build's default skin and its icon strip, as the logger loads them.
class LoggerWindows : public ::testing::Test {
protected:
    // Fails at once without an output folder, then keeps the current skin folder so that TearDown
    // can put it back, and loads the icon strip from the default skin's stripe.png.
    void SetUp() override {
        ASSERT_FALSE(zqtest::OutDir().empty()) << "ZQ_OUT_DIR is not set";
        oldSkin_ = Skin_Folder();
        Skin_SetFolder(zqtest::DefaultSkin());
        ASSERT_TRUE(Stripe().LoadFromStripeFile(zqtest::DefaultSkin() + L"\\stripe.png"));
    }
    void TearDown() override { Skin_SetFolder(oldSkin_); }

private:
    // The skin folder that was set before SetUp switched to the default skin.
    std::wstring oldSkin_;
};

// Every placeholder of a message text replaced by hand, so that the expected texts do not
// come from the formatter under test.
std::wstring Filled(std::wstring text, const std::vector<std::pair<std::wstring, std::wstring>>& values) {
    // Keys are filled in list order and each search resumes after the inserted value, so a value
    // that contains its own key is not filled again, while a placeholder brought in by an earlier
    // value is filled by a later key.
    for (const auto& [key, value] : values)
        for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

// A notice item with only its type set and every other field at its default.
HintItem Item(int type) {
    HintItem item;
    item.Type = type;
    return item;
}

// Size and time are fixed so that the expected texts read "12 MB" (12345678 bytes) and "12"
// seconds (12999 ms counted in whole seconds).
HintItem Finished(uint32_t entries, const std::wstring& name, uint64_t files, uint64_t registry) {
    HintItem item = Item(HINT_RECORDING_FINISHED);
    item.InstallEntriesCreated = entries;
    item.Name = name;
    item.FileCount = files;
    item.RegistryCount = registry;
    item.TotalBytes = 12345678;
    item.Tookms = 12999;
    item.LogFile = L"C:\\Logs\\x.log";
    return item;
}

// The countdown as the shown notice displays it, compared with the formatter's HTML reduced to
// plain text for whole seconds.
std::wstring CountdownOf(TForm_ZQ5Hint& notice) { return notice.Label_TimeLeft->Caption(); }
std::wstring CountdownFor(int seconds) { return Html_PlainText(Hint_CountdownText(seconds * 1000)); }

} // namespace

// ---------------------------------------------------------------- texts

TEST(LoggerByteCount, FollowsTheUnitBordersAndRoundsHalfToEven) {
    // Below 10240 bytes the count is given in bytes, below 10485760 in KB and above that in MB,
    // with no larger unit: 10485759 / 1024 is 10239.999 and rounds to 10240 KB, and 1 TiB is
    // 1048576 MB.
    const std::pair<uint64_t, const wchar_t*> cases[] = {
        {0, L"0 Byte"},
        {1, L"1 Bytes"},
        {5000, L"5000 Bytes"},
        {10239, L"10239 Bytes"},
        {10240, L"10 KB"},
        {10752, L"10 KB"},         // 10.5 KB: the tie goes to the even 10
        {11776, L"12 KB"},         // 11.5 KB: to the even 12
        {11777, L"12 KB"},
        {20000, L"20 KB"},
        {10485759, L"10240 KB"},
        {10485760, L"10 MB"},
        {11010048, L"10 MB"},      // 10.5 MB
        {12058624, L"12 MB"},      // 11.5 MB
        {12345678, L"12 MB"},
        {1099511627776ull, L"1048576 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatByteCount(bytes), text) << bytes;
}

TEST(LoggerHintContent, ChoosesTitleIconAndTextByTypeAndEscapesNames) {
    // The numbers that every finished case expects, derived from the fixed size and time that
    // Finished sets.
    const std::wstring took = L"12", files = L"120", size = L"12 MB", registry = L"45";
    // All five placeholders, with only the first one differing between the message variants.
    auto numbers = [&](const std::wstring& first) {
        return std::vector<std::pair<std::wstring, std::wstring>>{
            {L"%1", first}, {L"%2", took}, {L"%3", files}, {L"%4", size}, {L"%5", registry}};
    };
    struct Case {
        const char* what;
        HintItem item;
        std::wstring title;
        int icon;
        std::wstring html;
    };
    // Names must arrive with &, <, > and " escaped; with several entries the name is ignored and
    // the first placeholder is the entry count; zero files still takes the one-entry text with
    // "0"; for the busy case only the escaped file name after the last backslash appears.
    Case cases[] = {
        {"one entry with a display name", Finished(1, L"Fish & <Chips> \"Deluxe\"", 120, 45), MESSAGE_ZQ7_HINT_DONE_OK, 0,
         Filled(MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY, numbers(L"Fish &amp; &lt;Chips&gt; &quot;Deluxe&quot;"))},
        {"one entry without a display name", Finished(1, L"", 120, 45), MESSAGE_ZQ7_HINT_DONE_OK, 0,
         Filled(MESSAGEHTML_ZQ7_HINT_TYP3_NODISPLAYNAME, numbers(L""))},
        {"several entries", Finished(3, L"Ignored", 120, 45), MESSAGE_ZQ7_HINT_DONE_OK, 0,
         Filled(MESSAGEHTML_ZQ7_HINT_TYP3_MORE_ENTRIES, numbers(L"3"))},
        {"registry values only", Finished(1, L"Tool", 0, 45), MESSAGE_ZQ7_HINT_DONE_OK, 0,
         Filled(MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY,
                {{L"%1", L"Tool"}, {L"%2", took}, {L"%3", L"0"}, {L"%4", size}, {L"%5", registry}})},
        {"nothing logged", Finished(0, L"Tool", 0, 0), MESSAGE_ZQ7_HINT_DONE_NOTHING, 4,
         MESSAGEHTML_ZQ5_HINT_TYP3_NOTHINGDONE},
        {"already recording", [] {
             HintItem i = Item(HINT_ALREADY_RECORDING);
             i.Name = L"C:\\Setups <new>\\Tom & Jerry.exe";
             return i;
         }(),
         MESSAGE_ZQ7_HINT_WARNING, 4, Filled(MESSAGEHTML_ZQ5_HINT_TYP4, {{L"%1", L"Tom &amp; Jerry.exe"}})},
        {"driver missing", Item(HINT_DRIVER_MISSING), MESSAGE_ZQ7_HINT_WARNING, 5, MESSAGEHTML_ZQ5_HINT_TYP99},
        // Whatever the counts say, a recording that could not be read is named, not reported as done.
        {"recording not read whole", [] {
             // The counts of 3 files and 2 values are ignored once the recording is marked
             // unreadable, and only its escaped path is shown.
             HintItem i = Finished(1, L"Tool", 3, 2);
             i.UnreadableRecording = L"C:\\Data\\logs_raw\\<4711>";
             return i;
         }(),
         MESSAGE_ZQ7_HINT_WARNING, 5, Filled(MESSAGEHTML_ZQ7_HINT_TYP3_UNREADABLE, {{L"%1", L"C:\\Data\\logs_raw\\&lt;4711&gt;"}})},
    };
    for (const Case& c : cases) {
        const HintContent content = Hint_Content(c.item);
        EXPECT_EQ(content.Title, c.title) << c.what;
        EXPECT_EQ(content.IconIndex, c.icon) << c.what;
        EXPECT_EQ(content.Html, c.html) << c.what;
        // Every title must be filled, and a '%' left in the HTML would show a placeholder that was
        // never replaced.
        EXPECT_FALSE(content.Title.empty()) << c.what;
        EXPECT_EQ(content.Html.find(L"%"), std::wstring::npos) << c.what;
    }
}

// The time taken is whole seconds; one of them takes the singular in every variant.
TEST(LoggerHintContent, OneSecondTakenIsWordedInTheSingular) {
    const struct {
        uint32_t entries;
        const wchar_t* name;
        uint32_t ms;
        const std::wstring& text;
        const wchar_t* first;
    } cases[] = {
        {1, L"Tool", 999, MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY, L"Tool"},
        {1, L"Tool", 1999, MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY_ONESECOND, L"Tool"},
        {1, L"Tool", 2000, MESSAGEHTML_ZQ7_HINT_TYP3_ONE_ENTRY, L"Tool"},
        {1, L"", 0, MESSAGEHTML_ZQ7_HINT_TYP3_NODISPLAYNAME, L""},
        {1, L"", 1000, MESSAGEHTML_ZQ7_HINT_TYP3_NODISPLAYNAME_ONESECOND, L""},
        {1, L"", 2500, MESSAGEHTML_ZQ7_HINT_TYP3_NODISPLAYNAME, L""},
        {3, L"Tool", 0, MESSAGEHTML_ZQ7_HINT_TYP3_MORE_ENTRIES, L"3"},
        {3, L"Tool", 1000, MESSAGEHTML_ZQ7_HINT_TYP3_MORE_ENTRIES_ONESECOND, L"3"},
        {3, L"Tool", 2000, MESSAGEHTML_ZQ7_HINT_TYP3_MORE_ENTRIES, L"3"},
    };
    // The seconds are the milliseconds divided by 1000 and truncated: 1999 gives 1 and the
    // one-second text, 999 gives 0 and 2000 gives 2, both with the plural text.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " / " << c.ms);
        HintItem item = Finished(c.entries, c.name, 120, 45);
        item.Tookms = c.ms;
        EXPECT_EQ(Hint_Content(item).Html,
                  Filled(c.text, {{L"%1", c.first}, {L"%2", std::to_wstring(c.ms / 1000)}, {L"%3", L"120"},
                                  {L"%4", L"12 MB"}, {L"%5", L"45"}}));
    }
}

TEST(LoggerHintContent, CountdownSaysAtLeastOneSecond) {
    // The seconds shown are the milliseconds divided by 1000, truncated, but never fewer than 1:
    // 9750 shows 9, while 999, 0 and -250 all show 1.
    const std::pair<int, const wchar_t*> cases[] = {{10000, L"10"}, {9750, L"9"}, {2000, L"2"}, {1999, L"1"},
                                                    {999, L"1"},    {1, L"1"},     {0, L"1"},    {-250, L"1"}};
    // The singular text is expected exactly when the number shown is 1.
    for (const auto& [ms, seconds] : cases)
        EXPECT_EQ(Hint_CountdownText(ms), Filled(std::wstring(seconds) == L"1" ? MESSAGEHTML_ZQ5_HINT_TIMELEFT_ONE
                                                                               : MESSAGEHTML_ZQ5_HINT_TIMELEFT,
                                                 {{L"%1", seconds}}))
            << ms;
}

// ---------------------------------------------------------------- the queue

TEST_F(LoggerWindows, NoticesPlaceAtTheBottomRightOfTheWorkAreaAboveTheGap) {
    // The place is the work area's right minus the width and its bottom minus the height and the
    // gap: 1280 - 550 = 730 and 984 - 290 - 40 = 654; with an offset area and no gap, 1380 - 550 =
    // 830 and 1054 - 290 = 764.
    const POINT at = THintWindows::PlaceFor(RECT{0, 0, 1280, 984}, 550, 290, 40);
    EXPECT_EQ(at.x, 730);
    EXPECT_EQ(at.y, 654);
    const POINT second = THintWindows::PlaceFor(RECT{100, 30, 1380, 1054}, 550, 290, 0);
    EXPECT_EQ(second.x, 830);
    EXPECT_EQ(second.y, 764);

    THintWindows hints(zqtest::DefaultSkin(), 40);
    // The position checks below follow the first tick directly, with no message pumping in
    // between.
    hints.Animate = false;
    hints.Queue(Item(HINT_DRIVER_MISSING));
    hints.Tick(250, nullptr);
    TForm_ZQ5Hint* notice = hints.ShownNotice();
    ASSERT_NE(notice, nullptr);
    RECT work{};
    // Checked against the real work area: the right edge on it, the bottom 40 pixels above it, and
    // the window kept on top.
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    RECT shown{};
    ::GetWindowRect(notice->Handle(), &shown);
    EXPECT_EQ(shown.right, work.right);
    EXPECT_EQ(shown.bottom, work.bottom - 40);
    EXPECT_EQ(notice->ClientWidth(), 550);
    EXPECT_EQ(notice->ClientHeight(), 290);
    EXPECT_TRUE(::GetWindowLongPtrW(notice->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(LoggerWindows, SecondNoticeFollowsOnlyAfterTheFirstClosed) {
    THintWindows hints(zqtest::DefaultSkin(), 40);
    hints.Animate = false;
    // The injected clock makes the countdown depend only on what the test adds to it, not on real
    // time.
    DWORD clock = 5000;
    hints.TickCount = [&clock] { return clock; };
    HintItem busy = Item(HINT_ALREADY_RECORDING);
    busy.Name = L"C:\\Downloads\\second setup.exe";
    hints.Queue(std::move(busy));
    hints.Queue(Finished(1, L"Sample", 3, 4));
    EXPECT_EQ(hints.ShownNotice(), nullptr) << "nothing is shown before the first tick";

    // A tick that only shows or keeps a notice reports Idle.
    EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::Idle);
    TForm_ZQ5Hint* first = hints.ShownNotice();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Label_Top->Caption(), MESSAGE_ZQ7_HINT_WARNING);
    EXPECT_TRUE(::IsWindowVisible(first->Handle()));
    // Eight ticks of 250 ms make 2 seconds, far below the 10-second countdown, so the first notice
    // stays and the second waits; the count of 2 includes the notice that is shown.
    for (int i = 0; i < 8; ++i) {
        clock += 250;
        EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::Idle);
        EXPECT_EQ(hints.ShownNotice(), first);
    }
    EXPECT_EQ(hints.Count(), 2u);

    // Closed early by the user: the recording goes on and the next notice comes.
    testhooks::Click(*first->TolvekMouseImage3State_Close);
    EXPECT_TRUE(first->ClosedByUser);
    EXPECT_FALSE(::IsWindowVisible(first->Handle()));
    // The tick after the close only removes the closed notice and shows nothing; the next tick
    // brings the second one.
    EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::Idle);
    EXPECT_EQ(hints.Count(), 1u);
    EXPECT_EQ(hints.ShownNotice(), nullptr);

    EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::Idle);
    TForm_ZQ5Hint* second = hints.ShownNotice();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Label_Top->Caption(), MESSAGE_ZQ7_HINT_DONE_OK);
    // The countdown of a newly shown notice starts at 10 seconds.
    EXPECT_EQ(CountdownOf(*second), CountdownFor(10));

    // Escape is the close button: the finishing notice ends the logger on the next tick.
    testhooks::PressKey(*second, VK_ESCAPE);
    EXPECT_TRUE(second->ClosedByUser);
    // Closing the finishing notice ends the logger once; with the queue empty, later ticks return
    // Idle.
    EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::EndLogger);
    EXPECT_EQ(hints.Count(), 0u);
    EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::Idle);
}

TEST_F(LoggerWindows, CountdownStartsAtTenNeverShowsZeroAndTheNoticeEndsTheLogger) {
    for (int type : {HINT_RECORDING_FINISHED, HINT_DRIVER_MISSING, HINT_ALREADY_RECORDING}) {
        THintWindows hints(zqtest::DefaultSkin(), 40);
        hints.Animate = false;
        // 0xFFFFF000 is 4096 ms before the 32-bit tick count wraps, so the wrap falls in the
        // middle of the 10-second countdown.
        DWORD clock = 0xFFFFF000;  // the tick count wraps meanwhile
        hints.TickCount = [&clock] { return clock; };
        HintItem item = type == HINT_RECORDING_FINISHED ? Finished(2, L"", 1, 1) : Item(type);
        item.Name = L"C:\\a.exe";
        hints.Queue(std::move(item));
        hints.Tick(250, nullptr);
        TForm_ZQ5Hint* notice = hints.ShownNotice();
        ASSERT_NE(notice, nullptr);
        std::vector<std::wstring> seen{CountdownOf(*notice)};
        HintTickResult result = HintTickResult::Idle;
        int ticks = 0;
        // The limit of 100 ticks ends the loop if a notice never closes.
        while (hints.Count() != 0 && ticks < 100) {
            clock += 250;
            result = hints.Tick(250, nullptr);
            ++ticks;
            // Only changes of the caption are recorded, so a countdown that runs right yields
            // exactly the steps 10 down to 1.
            if (TForm_ZQ5Hint* shown = hints.ShownNotice(); shown && seen.back() != CountdownOf(*shown))
                seen.push_back(CountdownOf(*shown));
        }
        EXPECT_EQ(ticks, 40) << type << ": 10 seconds of 250 ms ticks";
        // Only the already-recording warning leaves the logger running when its countdown ends.
        EXPECT_EQ(result, type == HINT_ALREADY_RECORDING ? HintTickResult::Idle : HintTickResult::EndLogger) << type;
        std::vector<std::wstring> expected;
        for (int s = 10; s >= 1; --s) expected.push_back(CountdownFor(s));
        EXPECT_EQ(seen, expected) << type;
    }
}

TEST_F(LoggerWindows, SetupStartedShowsTheWatchWindowWithTheFileName) {
    THintWindows hints(zqtest::DefaultSkin(), 40);
    hints.Animate = false;
    // A fixed tick of 777 lets the counters below be computed from a known start.
    hints.TickCount = [] { return DWORD{777}; };
    TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
    waiter.PlaceOffScreen();
    hints.QueueSetupStarted(L"C:\\Users\\me\\Downloads\\Sample Setup 2.1.exe");
    hints.Queue(Item(HINT_ALREADY_RECORDING));
    EXPECT_FALSE(waiter.Visible());

    // The setup-started item comes first and shows the watch window with only the file name of the
    // path.
    EXPECT_EQ(hints.Tick(250, &waiter), HintTickResult::Idle);
    EXPECT_TRUE(waiter.Visible());
    EXPECT_TRUE(::IsWindowVisible(waiter.Handle()));
    EXPECT_EQ(waiter.VurnLabel_Header2->Caption(), L"Sample Setup 2.1.exe");
    EXPECT_EQ(hints.Count(), 1u);
    EXPECT_EQ(hints.ShownNotice(), nullptr) << "one item per tick";
    // Counters read at 777 + 5000 must show 5 seconds, "00:05" in minutes, which proves the start
    // came from the injected clock.
    waiter.ShowCounters(777 + 5000, 0, 0);
    EXPECT_EQ(waiter.VurnLabelGDIP_Time->Caption(), TForm_ZQ5_Wait::ElapsedText(5000)) << "elapsed from the tick";
    hints.Tick(250, &waiter);
    EXPECT_NE(hints.ShownNotice(), nullptr);
}

TEST_F(LoggerWindows, QueueingFromAnotherThreadWhileTicking) {
    THintWindows hints(zqtest::DefaultSkin(), 40);
    hints.Animate = false;
    constexpr int kItems = 500;
    std::atomic<bool> done{false};
    // The listener queues 500 setup starts from its own thread while the main thread keeps
    // ticking.
    std::thread listener([&] {
        for (int i = 0; i < kItems; ++i) hints.QueueSetupStarted(L"C:\\s" + std::to_wstring(i) + L".exe");
        done = true;
    });
    TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
    waiter.PlaceOffScreen();
    // Until the listener has queued everything and every item was shown: a fixed number of
    // ticks would end early when the listener thread gets little time on a busy machine.
    const ULONGLONG giveUp = ::GetTickCount64() + 120000;
    while ((!done || hints.Count() != 0) && ::GetTickCount64() < giveUp) hints.Tick(250, &waiter);
    listener.join();
    EXPECT_EQ(hints.Count(), 0u);
    // With items shown in queued order, the last header is the name queued last, s499.exe.
    EXPECT_EQ(waiter.VurnLabel_Header2->Caption(), L"s" + std::to_wstring(kItems - 1) + L".exe") << "in queued order";
}

// ---------------------------------------------------------------- notice window

TEST_F(LoggerWindows, NoticeTakesTheSkinsTextColourWhenItHasOne) {
    zqtest::TempDir skin;
    {
        std::ofstream ini(std::filesystem::path(skin / L"skin.ini"));
        // The colour is written as $BBGGRR, so $0000C0 is a red of 0xC0.
        ini << "[StartScreens]\r\nFontColor_Logger_Normal=$0000C0\r\n";
    }
    TForm_ZQ5Hint coloured(skin.path());
    // The skin's colour reaches the message text and the countdown label as well.
    EXPECT_EQ(coloured.TextColour(), RGB(0xC0, 0, 0));
    EXPECT_EQ(coloured.HTMLabel1->Font().Color, RGB(0xC0, 0, 0));
    EXPECT_EQ(coloured.Label_TimeLeft->Font().Color, RGB(0xC0, 0, 0));

    zqtest::TempDir plain;
    TForm_ZQ5Hint without(plain.path());
    // A skin folder without skin.ini gives this fallback colour.
    EXPECT_EQ(without.TextColour(), RGB(0x30, 0x34, 0x38));

    TForm_ZQ5Hint shipped(zqtest::DefaultSkin());
    EXPECT_EQ(shipped.TextColour(), RGB(0x38, 0x34, 0x30)) << "$303438 is blue-green-red";
    EXPECT_FALSE(shipped.Image_Background->Picture.Empty());
    EXPECT_FALSE(shipped.TolvekMouseImage3State_Close->Picture_Normal().Empty());
    EXPECT_FALSE(shipped.TolvekMouseImage3State_Close->Picture_Highlight().Empty());
    // A mean brightness below 128 means that the close symbol is shown dark.
    EXPECT_LT(Logger_MeanBrightness(shipped.TolvekMouseImage3State_Close->Picture_Normal()), 128);
}

TEST_F(LoggerWindows, NoticePictures) {
    struct Shot {
        const wchar_t* name;
        HintItem item;
    };
    HintItem busy = Item(HINT_ALREADY_RECORDING);
    busy.Name = L"C:\\Users\\me\\Downloads\\Another Setup 4.0.exe";
    // 83000 ms is shown as 83 seconds, and 48234567 bytes as 46 MB, since 46 × 1048576 is 48234496
    // with only 71 bytes left over.
    HintItem done = Finished(1, L"Sample Editor 3.2 & Tools", 1234, 567);
    done.TotalBytes = 48234567;
    done.Tookms = 83000;
    HintItem unreadable = Finished(0, L"", 0, 0);
    unreadable.UnreadableRecording = L"C:\\ProgramData\\Quorvane\\Tidewell 7\\logs_raw\\4711";
    Shot shots[] = {
        {L"TForm_ZQ5Hint_done", std::move(done)},
        {L"TForm_ZQ5Hint_unreadable", std::move(unreadable)},
        {L"TForm_ZQ5Hint_nodisplayname", Finished(1, L"", 87, 12)},
        {L"TForm_ZQ5Hint_more", Finished(3, L"", 2310, 845)},
        {L"TForm_ZQ5Hint_nothing", Finished(0, L"", 0, 0)},
        {L"TForm_ZQ5Hint_busy", std::move(busy)},
        {L"TForm_ZQ5Hint_nodriver", Item(HINT_DRIVER_MISSING)},
    };
    for (Shot& shot : shots) {
        // Each notice gets its own queue, so that it is the first item and is shown on the first
        // tick.
        THintWindows hints(zqtest::DefaultSkin(), 40);
        hints.Animate = false;
        hints.Queue(std::move(shot.item));
        hints.Tick(250, nullptr);
        TForm_ZQ5Hint* notice = hints.ShownNotice();
        ASSERT_NE(notice, nullptr);
        // Painting is finished before the capture; the picture must be the 550 × 290 client area.
        ProcessMessages();
        const Bitmap32 picture = testhooks::Capture(notice->Handle());
        EXPECT_EQ(picture.Width(), 550);
        EXPECT_EQ(picture.Height(), 290);
        EXPECT_TRUE(picture.SaveToPng(zqtest::PagePicturePath(shot.name)));
    }
}

TEST_F(LoggerWindows, NoticeSlidesInAtTheBottomRightOfTheScreen) {
    // Animate stays on here, so the notice slides in and is only checked at its final place after
    // 300 ms of pumped messages.
    THintWindows hints(zqtest::DefaultSkin(), 40);
    hints.Queue(Finished(1, L"Sample Editor 3.2", 1234, 567));
    hints.Tick(250, nullptr);
    TForm_ZQ5Hint* notice = hints.ShownNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(::IsWindowVisible(notice->Handle()));
    EXPECT_TRUE(notice->Visible());
    PumpMessagesFor(300);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT shown{};
    ::GetWindowRect(notice->Handle(), &shown);
    EXPECT_EQ(shown.right, work.right);
    EXPECT_EQ(shown.bottom, work.bottom - 40);
    const Bitmap32 screen = testhooks::CaptureFromScreen(::GetDesktopWindow());
    EXPECT_TRUE(screen.SaveToPng(zqtest::PagePicturePath(L"TForm_ZQ5Hint_screen")));
    // What the screen shows there is the notice.
    const Bitmap32 own = testhooks::Capture(notice->Handle());
    const int x = 300, y = 150;
    // One pixel inside the notice on the screen capture must equal the same pixel of the window's
    // own capture, with the alpha byte masked off.
    EXPECT_EQ(screen.Pixel(shown.left + x, shown.top + y) & 0xFFFFFF, own.Pixel(x, y) & 0xFFFFFF);

    notice->CloseClick();
    // Closing by code, like the close button, makes the finishing notice end the logger on the
    // next tick.
    EXPECT_EQ(hints.Tick(250, nullptr), HintTickResult::EndLogger);
}

// ---------------------------------------------------------------- watch window

TEST(LoggerWatchWindow, ElapsedTimeInMinutesBelowAnHourElseInHours) {
    // Below one hour the text is minutes and seconds, from one hour hours and minutes, both
    // truncated: 999 ms is 00:00 and 3723000 ms, 1 h 2 min 3 s, is 01:02 hours.
    const std::pair<DWORD, std::wstring> cases[] = {
        {0, L"00:00 " + MESSAGE_MINUTES},          {999, L"00:00 " + MESSAGE_MINUTES},
        {5000, L"00:05 " + MESSAGE_MINUTES},       {65000, L"01:05 " + MESSAGE_MINUTES},
        {3599999, L"59:59 " + MESSAGE_MINUTES},    {3600000, L"01:00 " + MESSAGE_HOURS},
        {3723000, L"01:02 " + MESSAGE_HOURS},      {36000000 + 59 * 60000, L"10:59 " + MESSAGE_HOURS},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(TForm_ZQ5_Wait::ElapsedText(ms), text) << ms;
}

TEST(LoggerWatchWindow, PlacedAtTheTopLeftOrCentredOnWideScreens) {
    // Below 1024 pixels the window stands at the left edge; from 1024 it is centred at (screen -
    // 810) / 2, so 1024 gives 107 and 1920 gives 555; the top is 16 in every case.
    const std::pair<int, LONG> cases[] = {{800, 0}, {1023, 0}, {1024, 107}, {1280, 235}, {1920, 555}};
    for (const auto& [screen, left] : cases) {
        const POINT at = TForm_ZQ5_Wait::PlaceFor(screen);
        EXPECT_EQ(at.x, left) << screen;
        EXPECT_EQ(at.y, 16) << screen;
    }
}

TEST_F(LoggerWindows, WatchWindowIsBuiltAsDesigned) {
    TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
    EXPECT_FALSE(waiter.Visible());
    EXPECT_EQ(waiter.Caption(), L"Watching Installation...");
    // The expected place is computed for the real screen width.
    const POINT at = TForm_ZQ5_Wait::PlaceFor(::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(waiter.Left(), at.x);
    EXPECT_EQ(waiter.Top(), 16);
    HWND h = waiter.Handle();
    EXPECT_EQ(waiter.ClientWidth(), 810);
    EXPECT_EQ(waiter.ClientHeight(), 155);
    const LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION);
    BYTE alpha = 0;
    DWORD flags = 0;
    // The window is layered with a constant alpha of 240 out of 255.
    ASSERT_TRUE(::GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 240);
    EXPECT_TRUE(flags & LWA_ALPHA);

    EXPECT_EQ(waiter.VurnLabel_Header1->Caption(), MESSAGE_ZQWAITER_HEADER1_ZQ7);
    EXPECT_EQ(waiter.VurnLabel_Header2->Caption(), L"");
    EXPECT_EQ(waiter.VurnLabel_Header3->Caption(), MESSAGE_ZQWAITER_HEADER2_ZQ7);
    EXPECT_EQ(waiter.VurnButton_Stop->Caption(), MESSAGE_ZQWAITER_STOPBUTTON);
    EXPECT_EQ(waiter.VurnButton_Abort->Caption(), MESSAGE_ABORT);
    EXPECT_TRUE(waiter.VurnButton_Stop->ActionButton);
    for (TVurnButton* b : {waiter.VurnButton_Stop, waiter.VurnButton_Abort}) {
        EXPECT_EQ(b->Width(), 200);
        EXPECT_EQ(b->Height(), 40);
        // Both buttons stand in the right half of the 810-pixel client area.
        EXPECT_GE(b->Left(), 810 / 2) << "on the right";
    }
    EXPECT_EQ(waiter.TolvekMouseImage3State_Minimize->Width(), 32);
    // The minimize image ends 8 pixels before the right edge of the client area.
    EXPECT_EQ(waiter.TolvekMouseImage3State_Minimize->BoundsRect().right, 802);
    EXPECT_FALSE(waiter.Image_Background->Picture.Empty());
    EXPECT_FALSE(waiter.TolvekMouseImage3State_Minimize->Picture_Normal().Empty());
    // The skin's white caption symbol is drawn dark on the light panel.
    EXPECT_LT(Logger_MeanBrightness(waiter.TolvekMouseImage3State_Minimize->Picture_Normal()), 128);
    EXPECT_GT(Logger_MeanBrightness(Logger_LoadSkinPicture(zqtest::DefaultSkin(), L"but_minimize.png")), 200);
    EXPECT_EQ(waiter.Label_TimeCaption->Caption(), MESSAGE_ZQWAITER_TIME);
    // Counters, their icons, their captions and the stop image are hidden when the window is
    // built.
    for (Control* hidden : std::initializer_list<Control*>{
             waiter.VurnLabelGDIP_Time, waiter.VurnLabelGDIP_Files, waiter.VurnLabelGDIP_Registry,
             waiter.TolvekMouseImage3State_Stop, waiter.Image_Time, waiter.Image_Files, waiter.Image_Registry,
             waiter.Label_TimeCaption, waiter.Label_FilesCaption, waiter.Label_RegistryCaption})
        EXPECT_FALSE(hidden->Visible()) << Text_ToAnsiCodePage(hidden->Name);
    for (TImage* icon : {waiter.Image_Time, waiter.Image_Files, waiter.Image_Registry}) {
        EXPECT_EQ(icon->Picture.Width(), 32);
        // A non-zero alpha byte at the centre pixel shows that the icon was drawn there.
        EXPECT_NE(icon->Picture.Pixel(16, 16) >> 24, 0u) << "a drawn icon";
    }
    EXPECT_EQ(waiter.VurnLabelGDIP_Time->Caption(), L"") << "counters start cleared";
}

TEST_F(LoggerWindows, WatchWindowButtonsAndKeysReachTheLogger) {
    TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
    waiter.PlaceOffScreen();
    std::vector<std::wstring> calls;
    waiter.OnStop = [&] { calls.push_back(L"stop"); };
    waiter.OnAbort = [&] { calls.push_back(L"abort"); };
    waiter.Show();
    ProcessMessages();

    testhooks::Click(*waiter.VurnButton_Stop);
    testhooks::Click(*waiter.VurnButton_Abort);
    // The stop image is hidden when the window is built, so it is shown only for this click and
    // hidden again.
    waiter.TolvekMouseImage3State_Stop->SetVisible(true);
    testhooks::Click(*waiter.TolvekMouseImage3State_Stop);
    waiter.TolvekMouseImage3State_Stop->SetVisible(false);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"stop", L"abort", L"stop"}));
    const RECT minimize = waiter.TolvekMouseImage3State_Minimize->BoundsRect();
    // The tooltip is looked up at a point 10 pixels inside the minimize image.
    EXPECT_EQ(waiter.ToolTips.TipAt(waiter.Handle(), POINT{minimize.left + 10, minimize.top + 10}),
              MESSAGE_ZQ7_TIP_MINIMIZE);

    calls.clear();
    waiter.VurnButton_Stop->SetFocus();
    testhooks::PressKey(waiter, VK_RETURN);
    testhooks::PressKey(waiter, VK_ESCAPE);
    ::SendMessageW(waiter.Handle(), WM_CLOSE, 0, 0);
    ProcessMessages();
    // With the stop button focused, Enter calls OnStop; Escape and a sent WM_CLOSE call nothing
    // and leave the window shown.
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"stop"})) << "Enter stops; Escape and Alt+F4 do nothing";
    EXPECT_TRUE(waiter.Visible());
    EXPECT_TRUE(::IsWindowVisible(waiter.Handle()));

    ::PostMessageW(waiter.Handle(), WM_CLOSE, 0, 0);
    testhooks::PressKey(waiter, VK_F4, ssAlt);
    ProcessMessages();
    EXPECT_TRUE(::IsWindowVisible(waiter.Handle()));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(LoggerWindows, WatchWindowMinimizesWithATaskbarButtonAndComesBackWithout) {
    TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
    waiter.PlaceOffScreen();
    waiter.Show();
    ProcessMessages();
    HWND h = waiter.Handle();
    testhooks::Click(*waiter.TolvekMouseImage3State_Minimize);
    ProcessMessages();
    EXPECT_TRUE(::IsIconic(h));
    // While minimized, the window loses the tool-window style so that it gets a taskbar button.
    EXPECT_FALSE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) << "reachable from the taskbar";

    ::ShowWindow(h, SW_RESTORE);
    // Restoring is given 100 ms of pumped messages, after which the tool-window style is back.
    PumpMessagesFor(100);
    EXPECT_FALSE(::IsIconic(h));
    EXPECT_TRUE(::IsWindowVisible(h));
    EXPECT_TRUE(::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(LoggerWindows, WatchWindowCounters) {
    TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
    // The watch starts at 0xFFFFF000 and the counters are read at 0x1000 + 61000; the unsigned
    // difference is 8192 + 61000 = 69192 ms, shown as 01:09.
    waiter.SetupStarted(L"D:\\Setup.exe", 0xFFFFF000);
    waiter.ShowCounters(0x00001000 + 61000, 123, 4567890123ull);
    EXPECT_EQ(waiter.VurnLabelGDIP_Time->Caption(), L"01:09 " + MESSAGE_MINUTES) << "across the tick count's wrap";
    EXPECT_EQ(waiter.VurnLabelGDIP_Files->Caption(), L"123");
    // A registry count above 32 bits is shown in full.
    EXPECT_EQ(waiter.VurnLabelGDIP_Registry->Caption(), L"4567890123");
    EXPECT_EQ(waiter.VurnLabel_Header2->Caption(), L"Setup.exe");
    // A name without a folder is shown as it is.
    waiter.SetupStarted(L"plain.msi", 100);
    EXPECT_EQ(waiter.VurnLabel_Header2->Caption(), L"plain.msi");
}

TEST_F(LoggerWindows, WatchWindowPictures) {
    const std::pair<const wchar_t*, const wchar_t*> shots[] = {
        {L"TForm_ZQ5_Wait", L"C:\\Users\\me\\Downloads\\Sample Editor Setup 3.2.exe"},
        {L"TForm_ZQ5_Wait_longname",
         L"C:\\Setups\\A very long setup file name that goes on and on, far wider than the line kept "
         L"for it in the watch window, version 12.34.5678 (x64) final.exe"},
    };
    for (const auto& [name, setup] : shots) {
        TForm_ZQ5_Wait waiter(zqtest::DefaultSkin());
        waiter.PlaceOffScreen();
        waiter.SetupStarted(setup, 0);
        waiter.Show();
        ProcessMessages();
        const Bitmap32 picture = testhooks::Capture(waiter.Handle());
        // The capture must be the 810 × 155 client area.
        EXPECT_EQ(picture.Width(), 810);
        EXPECT_EQ(picture.Height(), 155);
        EXPECT_TRUE(picture.SaveToPng(zqtest::PagePicturePath(name)));
    }
}
