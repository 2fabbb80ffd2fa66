// Applying languages to forms and exporting their texts: the class rules, the caption
// split, the Tag 0 rule, duplicates, width limits and byte-exact round trips.
#include "ProjectMessagesForms.h"
#include "vLang3Components.h"
#include "vLang3Published.h"

#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zq::ui;
using namespace zqtest;

namespace {

// Lang_ExportMaxWidth reads AutoSize and CaptionMaxWidth through TLangPublished. AutoSize on gives
// 0, AutoSize off gives the control width (150). A set CaptionMaxWidth replaces the width (99 at
// 521).
class PublishedLabel : public GraphicControl, public zq::lang::TLangPublished {
public:
    std::wstring ClassName() const override { return L"TLabel"; }
    std::optional<bool> autoSize = true;
    std::optional<int> captionMaxWidth;
    std::optional<bool> Published_AutoSize() const override { return autoSize; }
    std::optional<int> Published_CaptionMaxWidth() const override { return captionMaxWidth; }
};

// Keeps its text as lines, one slot each, like the HTML label of the window layer.
class HtmlLabel : public GraphicControl {
public:
    std::wstring ClassName() const override { return L"THTMLabel"; }
    std::vector<std::wstring> lines;
    // In the HtmlLines slot each %CRLF piece becomes one line. A trailing break adds no empty last
    // line, as the 2 lines at 420 show.
    TextSlotKind TextSlot() const override { return TextSlotKind::HtmlLines; }
    std::vector<std::wstring> SlotTexts() const override { return lines; }
    void SetSlotTexts(const std::vector<std::wstring>& t) override { lines = t; }
};

// The HtmlText slot takes the whole translated text as one string. SetSlotTexts treats an empty
// vector as empty text.
class HtmlTextLabel : public GraphicControl {
public:
    std::wstring ClassName() const override { return L"TVurnLabelGDIP"; }
    std::wstring html;
    TextSlotKind TextSlot() const override { return TextSlotKind::HtmlText; }
    std::vector<std::wstring> SlotTexts() const override { return {html}; }
    void SetSlotTexts(const std::vector<std::wstring>& t) override { html = t.empty() ? L"" : t[0]; }
};

// One class stands in for both trees and tab sets: kind_ selects ColumnCaptions or TabCaptions.
// headerFont records what Set_Components sets, changing Segoe UI to Tahoma at 423.
class Columns : public WinControl, public zq::lang::TLangPublished {
public:
    Columns(std::wstring cls, TextSlotKind kind, std::vector<std::wstring> captions)
        : cls_(std::move(cls)), kind_(kind), captions(std::move(captions)) {}
    std::wstring ClassName() const override { return cls_; }
    TextSlotKind TextSlot() const override { return kind_; }
    std::vector<std::wstring> SlotTexts() const override { return captions; }
    void SetSlotTexts(const std::vector<std::wstring>& t) override { captions = t; }
    void Published_SetHeaderFontName(const std::wstring& name) override { headerFont = name; }
    std::wstring cls_;
    TextSlotKind kind_;
    std::vector<std::wstring> captions;
    std::wstring headerFont = L"Segoe UI";
};

// Any text or width handling for this control depends only on the class name it reports:
// TAdvGlowButton, TCheckBox, TPanel or TLabel.
class Plain : public GraphicControl {
public:
    explicit Plain(std::wstring cls) : cls_(std::move(cls)) {}
    std::wstring ClassName() const override { return cls_; }
    std::wstring cls_;
};

// Derives from Component, not Control, so it has no caption. Its translation line at 416 is
// ignored, and it is absent from the export.
class Timer : public Component {
public:
    std::wstring ClassName() const override { return L"TVurnThreadTimer"; }
};

struct TestForm : Form {
    PublishedLabel* label;
    PublishedLabel* fixedLabel;
    HtmlLabel* html;
    HtmlTextLabel* htmlText;
    Columns* tree;
    Columns* emptyTree;
    Columns* tabs;
    Plain* glow;
    Plain* smallGlow;
    Plain* check;
    Plain* untagged;
    Plain* underUntagged;
    Timer* timer;

    // Ownership comes from owner while every Control is parented to the form. Label_Inner is owned
    // by the Tag 0 panel yet shown on the form. The Timer, not a Control, is only owned.
    template <typename T, typename... A>
    T& Add(Component& owner, const wchar_t* name, int tag, A&&... args) {
        T& c = owner.Make<T>(std::forward<A>(args)...);
        c.Name = name;
        c.Tag = tag;
        if constexpr (std::is_base_of_v<Control, T>) c.SetParent(this);
        return c;
    }

    TestForm() {
        // The form's Name is the section of every key. The form itself keeps Tag 0, so its caption
        // is never translated (429).
        Name = L"Form_Test";
        SetCaption(L"Test window");
        label = &Add<PublishedLabel>(*this, L"Label_Title", 1);
        label->SetCaption(L"Titel");
        fixedLabel = &Add<PublishedLabel>(*this, L"Label_Fixed", 1);
        fixedLabel->SetCaption(L"Fest");
        fixedLabel->autoSize = false;
        // AutoSize off with width 150, which is the width its index entry gets at 468.
        fixedLabel->SetBounds(0, 0, 150, 20);
        html = &Add<HtmlLabel>(*this, L"HTMLabel_Info", 1);
        html->lines = {L"<b>Zeile 1</b>", L"Zeile 2"};
        htmlText = &Add<HtmlTextLabel>(*this, L"VurnLabel_Html", 1);
        htmlText->html = L"<i>kursiv</i>";
        tree = &Add<Columns>(*this, L"VirtualDrawTree_List", 1, L"TVirtualDrawTree", TextSlotKind::ColumnCaptions,
                             std::vector<std::wstring>{L"Name", L"Größe", L"Datum"});
        emptyTree = &Add<Columns>(*this, L"VirtualDrawTree_Empty", 1, L"TVirtualDrawTree",
                                  TextSlotKind::ColumnCaptions, std::vector<std::wstring>{});
        tabs = &Add<Columns>(*this, L"AdvOfficeTabSet1", 1, L"TAdvOfficeTabSet", TextSlotKind::TabCaptions,
                             std::vector<std::wstring>{L"Eins", L"Zwei"});
        glow = &Add<Plain>(*this, L"AdvGlowButton_Go", 1, L"TAdvGlowButton");
        glow->SetCaption(L"Los");
        // Width 100 exports as 74, while the 40-wide button at 374 exports as 40.
        glow->SetBounds(0, 0, 100, 24);
        smallGlow = &Add<Plain>(*this, L"AdvGlowButton_Small", 1, L"TAdvGlowButton");
        smallGlow->SetCaption(L"X");
        smallGlow->SetBounds(0, 0, 40, 24);
        check = &Add<Plain>(*this, L"CheckBox_Option", 1, L"TCheckBox");
        check->SetCaption(L"Option");
        check->SetBounds(0, 0, 200, 17);
        untagged = &Add<Plain>(*this, L"Panel_Untagged", 0, L"TPanel");
        untagged->SetCaption(L"Panel");
        underUntagged = &Add<Plain>(*untagged, L"Label_Inner", 1, L"TLabel");
        underUntagged->SetCaption(L"Innen");
        timer = &Add<Timer>(*this, L"VurnThreadTimer1", 1);
    }
};

} // namespace

// Text is split on CR LF into exactly count captions. Extra pieces are dropped (4 into 2), and
// missing ones repeat the last piece (2 into 3 gives Size twice). Unlike the HTML lines slot, a
// trailing break yields an empty last caption, and count 0 yields nothing.
TEST(vLang3Components, CaptionSplitFillsLaterCaptionsWithTheRest) {
    const struct {
        const wchar_t* text;
        size_t count;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"Name\r\nSize", 3, {L"Name", L"Size", L"Size"}},
        {L"A\r\nB\r\nC\r\nD", 2, {L"A", L"B"}},
        {L"Alone", 2, {L"Alone", L"Alone"}},
        {L"A\r\n", 2, {L"A", L""}},
        {L"A\r\nB", 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lang_SplitCaptions(c.text, c.count), c.expected) << c.text;
}

TEST(vLang3Components, SetComponentsPlacesTextsByClassAndSlot) {
    TestForm form;
    TLang lang;
    lang.Translation.Assign({
        L"Form_Test.Label_Title=Title",
        L"Form_Test.HTMLabel_Info=<b>Line 1</b>%crlfLine 2%CRLF",
        L"Form_Test.VurnLabel_Html=<i>italic</i>",
        L"Form_Test.VirtualDrawTree_List=Name%CRLFSize",
        L"Form_Test.VirtualDrawTree_Empty=ignored",
        L"Form_Test.AdvOfficeTabSet1=One%CRLFTwo%CRLFThree",
        L"Form_Test.AdvGlowButton_Go=",
        L"Form_Test.Panel_Untagged=Not for panels with Tag 0",
        L"Form_Test.Label_Inner=Inside",
        L"Form_Test.VurnThreadTimer1=timers have no text",
    });
    // Each component's text is looked up under form.Name and the component's Name.
    Set_Components(lang, form.Name, form);
    EXPECT_EQ(form.label->Caption(), L"Title");
    EXPECT_EQ(form.html->lines, (std::vector<std::wstring>{L"<b>Line 1</b>", L"Line 2"}));
    EXPECT_EQ(form.htmlText->html, L"<i>italic</i>");
    // Two pieces fill three columns, so the third copies "Size".
    EXPECT_EQ(form.tree->captions, (std::vector<std::wstring>{L"Name", L"Size", L"Size"}));
    EXPECT_EQ(form.tree->headerFont, L"Tahoma");
    // A tree with no columns splits into zero captions, so its text "ignored" is applied nowhere.
    EXPECT_TRUE(form.emptyTree->captions.empty());
    // Three pieces for two tabs: the third is dropped.
    EXPECT_EQ(form.tabs->captions, (std::vector<std::wstring>{L"One", L"Two"}));
    EXPECT_EQ(form.glow->Caption(), L"Los");  // empty text: designed text stays
    EXPECT_EQ(form.untagged->Caption(), L"Panel");  // Tag 0 is never translated...
    EXPECT_EQ(form.underUntagged->Caption(), L"Inside");  // ...but what it owns is
    EXPECT_EQ(form.Caption(), L"Test window");  // the form's own Tag is 0
}

TEST(vLang3Components, TheLastOfTwoDuplicateLinesIsUsedAndUpdated) {
    TestForm form;
    TLang lang;
    lang.Translation.Assign({L"Form_Test.Label_Title=old", L"Form_Test.Label_Title=new"});
    Set_Components(lang, form.Name, form);
    EXPECT_EQ(form.label->Caption(), L"new");
    form.label->SetCaption(L"changed");
    // The changed caption is written back into the later line, the one the text was taken from.
    // The earlier duplicate stays as it was.
    Get_Components(lang, form.Name, form, L"7.00.10");
    EXPECT_EQ(lang.Translation.Lines()[0], L"Form_Test.Label_Title=old");
    EXPECT_EQ(lang.Translation.Lines()[1], L"Form_Test.Label_Title=changed");
}

TEST(vLang3Components, ExportWritesTextsTypesAndWidths) {
    TestForm form;
    form.label->captionMaxWidth = 64;
    TempDir dir;
    // An index width above 0 that is already there wins over the computed one; a width
    // that is not a number does not stop the export.
    ASSERT_TRUE(write_file(dir / L"index.txt", ansi_file({"Form_Test.CheckBox_Option=TEXT,180,7.00.1",
                                                          "Form_Test.Label_Fixed=TEXT,wide,7.00.1"})));
    // The language file is UTF-16 and named after the culture. The timer, the Tag 0 panel and the
    // column-less tree are left out, while Label_Inner, owned by that panel, is included.
    ASSERT_TRUE(SaveFormTranslation(dir.path(), L"de-de", form, L"7.00.10"));

    const std::string expectedLanguage = utf16_file({
        L"Form_Test.Label_Title=Titel",
        L"Form_Test.Label_Fixed=Fest",
        L"Form_Test.HTMLabel_Info=<b>Zeile 1</b>%CRLFZeile 2",
        L"Form_Test.VurnLabel_Html=<i>kursiv</i>",
        L"Form_Test.VirtualDrawTree_List=Name%CRLFGröße%CRLFDatum",
        L"Form_Test.AdvOfficeTabSet1=Eins%CRLFZwei",
        L"Form_Test.AdvGlowButton_Go=Los",
        L"Form_Test.AdvGlowButton_Small=X",
        L"Form_Test.CheckBox_Option=Option",
        L"Form_Test.Label_Inner=Innen",
    });
    // Both prior entries stay first in their old order, take version 7.00.10, and the rest follow
    // in creation order. CheckBox keeps 180, while Label_Fixed's non-numeric width is replaced by
    // the computed 150.
    const std::string expectedIndex = ansi_file({
        "Form_Test.CheckBox_Option=TEXT,180,7.00.10",
        "Form_Test.Label_Fixed=TEXT,150,7.00.10",
        "Form_Test.Label_Title=TEXT,64,7.00.10",
        "Form_Test.HTMLabel_Info=HTML,0,7.00.10",
        "Form_Test.VurnLabel_Html=HTML,0,7.00.10",
        "Form_Test.VirtualDrawTree_List=TEXT,0,7.00.10",
        "Form_Test.AdvOfficeTabSet1=TEXT,0,7.00.10",
        "Form_Test.AdvGlowButton_Go=TEXT,74,7.00.10",
        "Form_Test.AdvGlowButton_Small=TEXT,40,7.00.10",
        "Form_Test.Label_Inner=TEXT,0,7.00.10",
    });
    EXPECT_EQ(read_file(dir / L"de-de.vlang3"), expectedLanguage);
    EXPECT_EQ(read_file(dir / L"index.txt"), expectedIndex);

    // A second export of the unchanged form keeps every line, versions included.
    ASSERT_TRUE(SaveFormTranslation(dir.path(), L"de-de", form, L"7.00.11"));
    EXPECT_EQ(read_file(dir / L"de-de.vlang3"), expectedLanguage);
    EXPECT_EQ(read_file(dir / L"index.txt"), expectedIndex);
}

// Loading, applying to the form and exporting must reproduce both files exactly. Lines for
// MESSAGES and Form_Other stay in place. No index entry is added or re-versioned: Label_Title
// keeps 7.00.9 and width 0, and controls without an entry get none.
TEST(vLang3Components, ALanguageFileRoundTripsThroughAFormByteForByte) {
    TempDir dir;
    const std::string language = utf16_file({
        L"MESSAGES.MESSAGE_YES=Yes",
        L"Form_Test.Label_Title=Title",
        L"Form_Test.Label_Fixed=Fixed",
        L"Form_Test.HTMLabel_Info=<b>Line 1</b>%CRLFLine 2",
        L"Form_Test.VurnLabel_Html=<i>italic</i>",
        L"Form_Test.VirtualDrawTree_List=Name%CRLFSize%CRLFDate",
        L"Form_Test.AdvOfficeTabSet1=One%CRLFTwo",
        L"Form_Test.AdvGlowButton_Go=Go",
        L"Form_Test.AdvGlowButton_Small=X",
        L"Form_Test.CheckBox_Option=Choice",
        L"Form_Test.Label_Inner=Inside",
        L"Form_Other.Label=untouched",
    });
    const std::string index = ansi_file({"Form_Test.Label_Title=TEXT,0,7.00.9", "MESSAGES.MESSAGE_YES=TEXT,0,7.00.9"});
    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", language));
    ASSERT_TRUE(write_file(dir / L"index.txt", index));

    TLang lang;
    lang.Load_Translation(dir / L"en-us.vlang3", dir / L"index.txt");
    TestForm form;
    Set_Components(lang, form.Name, form);
    ASSERT_TRUE(SaveFormTranslation(dir.path(), L"en-us", form, L"7.00.10"));
    EXPECT_EQ(read_file(dir / L"en-us.vlang3"), language);
    EXPECT_EQ(read_file(dir / L"index.txt"), index);
}

TEST(vLang3Components, WidthRulesFollowClassAndPublishedProperties) {
    TestForm form;
    // Width 0 means no limit is recorded; the AutoSize label's caption may grow freely.
    EXPECT_EQ(Lang_ExportMaxWidth(*form.label), 0);        // AutoSize on
    EXPECT_EQ(Lang_ExportMaxWidth(*form.fixedLabel), 150);  // AutoSize off: its width
    form.fixedLabel->captionMaxWidth = 99;
    EXPECT_EQ(Lang_ExportMaxWidth(*form.fixedLabel), 99);
    // A checkbox exports its full width, 200.
    EXPECT_EQ(Lang_ExportMaxWidth(*form.check), 200);
    EXPECT_EQ(Lang_ExportMaxWidth(*form.glow), 74);
    EXPECT_EQ(Lang_ExportMaxWidth(*form.smallGlow), 40);
    // A component that is not a control gets no width.
    EXPECT_EQ(Lang_ExportMaxWidth(*form.timer), 0);
}
