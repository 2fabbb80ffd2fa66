// The gallery: one window with every control of the window layer, skinned with the
// default skin. Its picture is kept as a build artifact (artifacts\gallery.png beside the
// program folder) so that the look can be checked by eye.
#include "HTMLabel.h"
#include "SkinAll.h"
#include "TolvekMouseImage3State.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnLabelGDIP.h"
#include "VurnUnicodeSTButton.h"
#include "stripeskins.h"
#include "ui_listview.h"
#include "ui_stdctrls.h"
#include "ui_testhooks.h"

#include "controls_test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

// The record in each gallery tree node. The size is in bytes, and the rating here runs from 0 to
// 4.5 in steps of one half.
struct GalleryRecord {
    std::wstring name;
    long long size = 0;
    double rating = 0;
};

// The constructor loads pictures and image lists, builds each area in turn, then applies the skin
// to the buttons. The controls are found by Name afterwards.
class GalleryForm : public Form {
public:
    // Both lists are filled from Stripe in the constructor. The buttons, HTML label, list view,
    // tab set and tree draw from them.
    TPngImageList icons16{16, 16};
    TPngImageList icons24{24, 24};
    // These are loaded from the folder above the skin folder. They are shared by the star row and
    // the tree's rating column.
    Bitmap32 starFull, starHalf, starEmpty;

    // The control is created through Make, named, parented and positioned, and returned by
    // reference for further setup.
    template <typename T>
    T& Put(WinControl& parent, const wchar_t* name, int l, int t, int w, int h) {
        T& c = Make<T>();
        c.Name = name;
        c.SetParent(&parent);
        c.SetBounds(l, t, w, h);
        return c;
    }

    GalleryForm() {
        Name = L"Form_Gallery";
        SetCaption(L"Controls gallery");
        SetColor(RGB(255, 255, 255));
        Frameless = true;
        SetBounds(0, 0, 1050, 700);
        // This cuts Skin_Folder at its last backslash. With no backslash, find_last_of gives npos
        // and the whole string is kept.
        std::wstring skins = Skin_Folder().substr(0, Skin_Folder().find_last_of(L'\\'));
        starFull.LoadFromFile(skins + L"\\star_full.png");
        starHalf.LoadFromFile(skins + L"\\star_half.png");
        starEmpty.LoadFromFile(skins + L"\\star_empty.png");
        // Question, information, warning, error; folder, file, registry, program, browser.
        for (int i : {2, 3, 4, 5, 48, 49, 58, 64, 87}) Stripe().AddOneToImageList(icons16, i, false, 1.0f);
        for (int i : {2, 3, 4, 5}) Stripe().AddOneToImageList(icons24, i, false, 1.0f);

        BuildHeader();
        BuildNavigation();
        BuildButtons();
        BuildInputs();
        BuildTree();
        // Skinning runs only after every Build step, so all buttons exist by then.
        Skin_ApplyButtonsInForm(*this);
        Skin_ApplyButtonsInPanel(*buttonPanel);
    }

private:
    // This is set by BuildButtons. It stays null until then, so BuildButtons must run before the
    // panel is skinned.
    TPanel* buttonPanel = nullptr;

    void BuildHeader() {
        auto& header = Put<TPanel>(*this, L"Panel_Header", 0, 0, 1050, 36);
        header.SetColor(RGB(0x26, 0x2C, 0x32));
        const wchar_t* names[][2] = {{L"but_help_normal.png", L"but_help_hover.png"},
                                     {L"but_settings_normal.png", L"but_settings_hover.png"},
                                     {L"but_minimize.png", L"but_minimize_hover.png"},
                                     {L"but_maximize.png", L"but_maximize_hover.png"},
                                     {L"but_close.png", L"but_close_hover.png"}};
        // Five 34-pixel slots are right-aligned with a 4-pixel margin. They start at 1050-170-4 =
        // 876, and the last button ends at 1044.
        int x = 1050 - 5 * 34 - 4;
        for (auto& n : names) {
            auto& img = Put<TTolvekMouseImage3State>(header, L"Image_Caption", x, 4, 32, 28);
            // The normal picture serves both the pressed and the normal state, while hover becomes
            // the highlight.
            Bitmap32 normal = Skin_LoadPicture(n[0]), hover = Skin_LoadPicture(n[1]);
            img.SetPicture_Highlight(&hover);
            img.SetPicture_Pressed(&normal);
            img.SetPicture_Normal(&normal);
            x += 34;
        }
        // The close button shown in its hover state.
        auto* close = static_cast<TTolvekMouseImage3State*>(header.Controls().back());
        close->ShowPicture(close->Picture_Highlight());
        auto& title = Put<TVurnLabelGDIP>(header, L"Label_Title", 12, 9, 300, 18);
        TFont f = title.Font();
        // A negative font height gives the character height in pixels.
        f.Height = -15;
        f.Bold = true;
        f.Color = RGB(255, 255, 255);
        title.SetFont(f);
        title.SetShadow(true);
        title.ShadowColor = RGB(0, 0, 0);
        title.ShadowAlpha = 160;
        title.SetCaption(L"Quorvane Tidewell 7 - controls");
        // The grip sits in the form's bottom-right corner with a 2-pixel margin.
        auto& grip = Put<TImage>(*this, L"Image_SizeGrip", 1050 - 14, 700 - 14, 12, 12);
        grip.SetPicture(Skin_LoadPicture(L"grip.png"));
    }

    void BuildNavigation() {
        auto& nav = Put<TPanel>(*this, L"Panel_BreadNavi", 0, 36, 230, 664);
        nav.Background = Skin_LoadPicture(L"breadnavi_tile.bmp");
        auto& logo = Put<TImage>(nav, L"Image_BreadNavi_Logo", 0, 0, 230, 72);
        logo.SetPicture(Skin_LoadPicture(L"breadnavi_logo.bmp"));
        auto& marker = Put<TImage>(nav, L"Image_BreadNavi_Down", 0, 126, 230, 52);
        marker.SetPicture(Skin_LoadPicture(L"breadnavi_down.bmp"));
        const wchar_t* entries[] = {L"Overview", L"Programs", L"Install", L"Apps", L"Add-ons", L"Snapshots", L"Tools"};
        for (int i = 0; i < 7; ++i) {
            // The entries are 48 pixels apart. Entry 1 gets its own picture and an orange font,
            // which marks it apart from the rest.
            auto& icon = Put<TImage>(nav, L"Image_BreadNavi", 16, 80 + 48 * i + 12, 24, 24);
            TPicture p;
            Stripe().CopyToPicture(24, p, i == 1 ? 224 : 230 + i, false, 1.0f);
            icon.SetPicture(p);
            auto& l = Put<TVurnUnicodeSTButton>(nav, L"Label_BreadNavi_Big", 50, 80 + 48 * i + 12, 160, 24);
            TFont f = l.Font();
            f.Height = -14;
            f.Color = i == 1 ? RGB(0xEF, 0xAD, 0x00) : RGB(0xE0, 0xE0, 0xE0);
            l.SetFont(f);
            l.SetCaption(entries[i]);
        }
        // Options navigation buttons over navi.bmp.
        auto& options = Put<TPanel>(nav, L"Panel_Options", 10, 430, 210, 140);
        Bitmap32 naviBack = Skin_LoadPicture(L"navi.bmp");
        // The crop matches the 210 by 140 options panel.
        options.Background = naviBack.Crop(0, 0, 210, 140);
        const wchar_t* caps[] = {L"General", L"Programs", L"Cleaner"};
        const int cells[] = {127, 224, 85};
        for (int i = 0; i < 3; ++i) {
            auto& b = Put<TTolvekMouseImage3State>(options, L"Navi", 4, 4 + 44 * i, 200, 42);
            Skin_BuildNaviButton(options.Background, b, caps[i], cells[i]);
            // Button 1 is shown pressed and button 2 highlighted, so all three states are in the
            // picture.
            if (i == 1) b.ShowPicture(b.Picture_Pressed());
            if (i == 2) b.ShowPicture(b.Picture_Highlight());
        }
    }

    void BuildButtons() {
        auto& panel = Put<TPanel>(*this, L"Panel_Buttons", 244, 44, 792, 150);
        buttonPanel = &panel;
        panel.SetColor(RGB(250, 250, 250));
        panel.BevelOuter = TPanel::Bevel::Flat;
        auto& ok = Put<TVurnButton>(panel, L"VurnButton_OK", 10, 10, 100, 33);
        ok.SetCaption(L"OK");
        auto& dis = Put<TVurnButton>(panel, L"VurnButton_Disabled", 100, 10, 100, 33);
        dis.SetCaption(L"Disabled");
        dis.SetEnabled(false);
        auto& act = Put<TVurnButton>(panel, L"VurnButton_Action", 210, 10, 100, 33);
        act.SetCaption(L"Start scan");
        act.ActionButton = true;
        auto& back = Put<TVurnButton>(panel, L"VurnButton_MainMenu", 340, 10, 40, 33);
        // There is no caption. The gallery check later expects this button to carry a glyph once
        // skinned.
        back.AutoWidthMin = 40;
        back.SetCaption(L"");
        auto& drop = Put<TVurnButton>(panel, L"VurnButton_Menu", 400, 10, 100, 33);
        drop.SetCaption(L"More");
        drop.DropDownArrow = true;
        auto& img = Put<TVurnButton>(panel, L"VurnButton_Icon", 540, 10, 120, 33);
        img.SetCaption(L"Remove");
        img.SetImage(&icons16, 3);
        auto& link = Put<TVurnUnicodeSTButton>(panel, L"VurnUnicodeSTButton_Scan", 10, 56, 160, 25);
        TPicture g;
        Stripe().CopyToPicture(16, g, 10, false, 1.0f);
        link.SetGlyph(&g);
        link.SetCaption(L"Scan again");
        link.SetShadow(true);
        link.SetShadowColor(RGB(200, 200, 200));
        auto& label = Put<TVurnLabelGDIP>(panel, L"VurnLabelGDIP_1", 200, 56, 260, 40);
        TFont lf = label.Font();
        lf.Height = -14;
        lf.Color = RGB(0x30, 0x34, 0x38);
        label.SetFont(lf);
        label.SetShadow(true);
        label.ShadowColor = RGB(220, 220, 220);
        label.SetCaption(L"GDI+ label with shadow<BR>and a second line");
        auto& html = Put<THTMLabel>(panel, L"HTMLabel_1", 480, 52, 300, 90);
        html.Images = &icons24;
        html.SetHTMLText({L"<IMG src=\"idx:1\" align=\"middle\"> <b>HTML label</b> with <i>italic</i>, <u>underline</u>,",
                          L"<FONT color=\"#C02020\">colour</FONT> and <FONT size=\"12\">size</FONT>.<br>",
                          L"<IND x=\"40\">indented text that wraps onto the next line when it is long enough",
                          L"<P align=\"right\">right aligned</P>"});
        // Three full stars, one half star and one empty star.
        for (int s = 0; s < 5; ++s) {
            auto& star = Put<TImage>(panel, L"Image_Star", 10 + 18 * s, 100, 16, 16);
            star.SetPicture(s < 3 ? starFull : s == 3 ? starHalf : starEmpty);
        }
    }

    void BuildInputs() {
        auto& pc = Put<TPageControl>(*this, L"PageControl1", 244, 204, 360, 230);
        // Sheets are created with Make and attached through SetPageControl rather than Put.
        auto& sheet1 = Make<TTabSheet>();
        sheet1.Name = L"TabSheet_Inputs";
        sheet1.SetCaption(L"Inputs");
        sheet1.SetColor(RGB(255, 255, 255));
        sheet1.SetPageControl(&pc);
        auto& sheet2 = Make<TTabSheet>();
        sheet2.Name = L"TabSheet_Lists";
        sheet2.SetCaption(L"Lists");
        sheet2.SetPageControl(&pc);
        // The second sheet: a list view with images, a memo and a shape band.
        auto& band = Put<TShape>(sheet2, L"Shape_Band", 4, 4, 350, 40);
        band.BrushColor = RGB(244, 244, 244);
        band.PenColor = RGB(248, 248, 248);
        auto& bandText = Put<TLabel>(sheet2, L"Label_Band", 14, 16, 200, 16);
        bandText.SetCaption(L"Shape band behind a label");
        auto& lv = Put<TListView>(sheet2, L"ListView_Ausnahmen", 4, 50, 350, 90);
        lv.SmallImages = &icons16;
        lv.Columns = {{L"Kind", 90}, {L"Path", 230}};
        lv.Add(L"Folder", 4).SubItems = {L"C:\\Program Files\\Example"};
        lv.Add(L"File", 5).SubItems = {L"C:\\Windows\\example.log"};
        lv.Add(L"Key", 6).SubItems = {L"HKCU\\Software\\Example"};
        auto& memo = Put<TMemo>(sheet2, L"Memo_1", 4, 146, 350, 54);
        memo.SetLines({L"A multi-line memo", L"with a second line"});
        auto& edit = Put<TEdit>(sheet1, L"Edit_Search", 10, 10, 200, 22);
        edit.TextHint = L"Search...";
        auto& cb = Put<TCheckBox>(sheet1, L"CheckBox_1", 10, 42, 140, 20);
        cb.SetCaption(L"Check box");
        cb.SetChecked(true);
        auto& r1 = Put<TRadioButton>(sheet1, L"RadioButton_1", 10, 66, 140, 20);
        r1.SetCaption(L"Radio one");
        r1.SetChecked(true);
        auto& r2 = Put<TRadioButton>(sheet1, L"RadioButton_2", 10, 88, 140, 20);
        r2.SetCaption(L"Radio two");
        auto& spin = Put<TSpinEdit>(sheet1, L"SpinEdit_1", 220, 10, 70, 22);
        spin.SetValue(7);
        auto& combo = Put<TComboBox>(sheet1, L"ComboBox_1", 10, 116, 200, 22);
        combo.SetItems({L"English", L"Deutsch", L"Français"});
        combo.SetItemIndex(0);
        auto& pb = Put<TProgressBar>(sheet1, L"ProgressBar_1", 10, 176, 140, 14);
        pb.SetPosition(62);
        auto& lbl = Put<TLabel>(sheet1, L"Label_1", 10, 150, 150, 16);
        lbl.SetCaption(L"Plain label: " + Text_FormatByteCount(11776));
        // A start page tile built from the box pictures over the sheet's background.
        auto& tile = Put<TTolvekMouseImage3State>(sheet1, L"TolvekMouseImage3State_Tile", 165, 40, 192, 128);
        TButtonDescription3 d = zqtest::ProgramsTile(Skin_Folder(), 64);
        // The tile's pictures are drawn over sheet1's background.
        BuildSkinnedImageButton(tile, sheet1, d);

        auto& tabs = Put<TTabSet>(*this, L"AdvOfficeTabSet1", 614, 204, 422, 26);
        tabs.Images = &icons16;
        tabs.AddTab(L"Files", 5);
        tabs.AddTab(L"Registry", 6);
        tabs.AddTab(L"Browser", 8);
        auto& clb = Put<TCheckListBox>(*this, L"CheckListBox_1", 614, 236, 200, 96);
        clb.AddItem(L"Temporary files", true);
        clb.AddItem(L"Log files");
        clb.AddItem(L"Thumbnails", true);
        auto& lb = Put<TListBox>(*this, L"ListBox_1", 824, 236, 212, 96);
        lb.SetItems({L"default", L"second skin", L"third skin"});
        lb.SetItemIndex(0);
        auto& sb = Put<TScrollBox>(*this, L"ScrollBox_1", 614, 342, 422, 92);
        sb.SetColor(RGB(255, 255, 255));
        // Six 64-pixel icons sit 68 pixels apart. The first four come straight from Stripe, the
        // fifth with a different flag and the sixth from CombineToPicture.
        for (int i = 0; i < 6; ++i) {
            auto& ic = Put<TImage>(sb, L"Image_Icon", 8 + 68 * i, 8, 64, 64);
            TPicture p;
            if (i < 4) Stripe().CopyToPicture(64, p, 2 + i, false, 1.0f);
            else if (i == 4) Stripe().CopyToPicture(64, p, 72, true, 1.0f);
            else Stripe().CombineToPicture(64, p, 181, 16, false, 1.0f, 0, 0);
            ic.SetPicture(p);
        }
        // A 200-pixel range in a 92-pixel-high box gives the scroll box something to scroll.
        sb.SetRange(422, 200);
    }

    void BuildTree() {
        auto& tree = Put<TVirtualDrawTree>(*this, L"VirtualDrawTree_Gallery", 244, 444, 792, 240);
        tree.SetNodeDataType<GalleryRecord>();
        tree.Header.Columns = {{L"Program", 360}, {L"Size", 160, 10, 1}, {L"Rating", 120}};
        tree.OddRowColor = RGB(247, 248, 249);
        tree.SelectionColor = RGB(0xF7, 0xA4, 0x0B);
        // Sorting uses the name whatever the column.
        tree.OnCompareNodes = [](TVirtualDrawTree& t, PVirtualNode a, PVirtualNode b, int) {
            return t.GetNodeData<GalleryRecord>(a)->name.compare(t.GetNodeData<GalleryRecord>(b)->name);
        };
        // This is called once per cell. Text turns white on selected rows and dark otherwise.
        tree.OnDrawNode = [this](TVirtualDrawTree& t, const TVTPaintInfo& pi) {
            auto* r = t.GetNodeData<GalleryRecord>(pi.Node);
            RECT rc = pi.ContentRect;
            ::SetTextColor(pi.Canvas, pi.Selected ? RGB(255, 255, 255) : RGB(0x20, 0x24, 0x28));
            ::SelectObject(pi.Canvas, t.Font().Handle());
            // The icon takes the first 20 pixels, and the name is drawn after it.
            if (pi.Column == 0) {
                icons16.Draw(pi.Canvas, rc.left, rc.top + 2, 7);
                rc.left += 20;
                ::DrawTextW(pi.Canvas, r->name.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER);
            } else if (pi.Column == 1) {
                std::wstring s = Text_FormatByteCount(r->size);
                // A 6-pixel inset keeps the right-aligned size off the column edge.
                rc.right -= 6;
                ::DrawTextW(pi.Canvas, s.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            } else {
                for (int i = 1; i <= 5; ++i) {
                    // Star i is full when the rating reaches i, and half when it reaches i-0.5.
                    // For example, 2.5 gives two full stars, a half star and two empty ones.
                    const Bitmap32& star = r->rating >= i ? starFull : r->rating >= i - 0.5 ? starHalf : starEmpty;
                    star.Draw(pi.Canvas, rc.left + 4 + 17 * (i - 1), rc.top + 2);
                }
            }
        };
        // The names are out of order so that the ascending sort below visibly reorders them.
        const wchar_t* names[] = {L"Zeta Player", L"Alpha Office", L"Gamma Tools", L"Beta Browser", L"Delta Backup",
                                  L"Epsilon Mail", L"Eta Editor", L"Theta Viewer", L"Iota Sync", L"Kappa Notes"};
        for (int i = 0; i < 10; ++i) {
            PVirtualNode n = tree.AddChild(nullptr);
            auto* r = tree.GetNodeData<GalleryRecord>(n);
            r->name = names[i];
            // For example, i = 0 gives 5000*1*3*1024 = 15,360,000 and i = 9 gives 614,400,000,
            // hence long long.
            r->size = 5000LL * (i + 1) * (i + 3) * 1024;
            r->rating = 0.5 * (i % 11);
            // Nodes 0, 3, 6 and 9 are checked. Node 9 is tri-state and set to mixed afterwards, so
            // the later call wins.
            tree.SetCheckType(n, i == 9 ? TCheckType::ctTriStateCheckBox : TCheckType::ctCheckBox);
            if (i % 3 == 0) tree.SetCheckState(n, TCheckState::csCheckedNormal);
            if (i == 9) tree.SetCheckState(n, TCheckState::csMixedNormal);
            // Delta Backup gets one checkable child and is expanded to show it.
            if (i == 4) {
                PVirtualNode c = tree.AddChild(n);
                tree.GetNodeData<GalleryRecord>(c)->name = L"Delta Backup Agent";
                tree.SetCheckType(c, TCheckType::ctCheckBox);
                tree.SetExpanded(n, true);
            }
        }
        tree.SortTree(0, TSortDirection::sdAscending);
        // After the sort, the second node in tree order is Beta Browser, since Alpha Office has no
        // children.
        tree.SetSelected(tree.GetNext(tree.GetFirst()), true);
    }
};

// The artifacts folder sits beside the output folder. CreateDirectoryW fails on an existing
// folder, and that result is ignored, so runs reuse it.
std::wstring ArtifactPath(const std::wstring& name) {
    std::wstring out = zqtest::OutDir();
    std::wstring dir = out.substr(0, out.find_last_of(L'\\')) + L"\\artifacts";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\" + name;
}

} // namespace

TEST(Gallery, ShowsEveryControlSkinnedAndSavesItsPicture) {
    // The default skin under the output folder replaces the current one. The old folder is
    // restored once the form is gone.
    std::wstring skin = zqtest::OutDir() + L"\\skins\\default";
    std::wstring old = Skin_Folder();
    Skin_SetFolder(skin);
    ASSERT_TRUE(Stripe().LoadFromStripeFile(skin + L"\\stripe.png"));
    {
        // The block destroys the form before the skin folder is restored.
        GalleryForm form;
        form.Show();
        // Pumping for 300 ms lets every control finish painting before the screen capture.
        PumpMessagesFor(300);
        // From the screen: the system's own controls paint reliably only there.
        Bitmap32 shot = testhooks::CaptureFromScreen(form.Handle());
        ASSERT_EQ(shot.Width(), 1050);
        ASSERT_EQ(shot.Height(), 700);
        EXPECT_TRUE(shot.SaveToPng(ArtifactPath(L"gallery.png")));
        // Skinned: header colour, the OK button's frame from skin.ini, the navigation tile.
        EXPECT_EQ(shot.Pixel(600, 2), MakeArgb(255, 0x26, 0x2C, 0x32));
        auto* ok = testhooks::FindControl(form, L"VurnButton_OK");
        ASSERT_NE(ok, nullptr);
        // The button's position is offset by its panel's origin (244, 44) to get form coordinates.
        // The corner pixel must match the skin's normal border colour.
        POINT o{ok->Left() + 244, ok->Top() + 44};
        EXPECT_EQ(shot.Pixel(o.x, o.y), ArgbFromColorRef(Skin_ReadColor(skin + L"\\skin.ini", L"VurnButtons",
                                                                         L"BorderColor_Normal")));
        EXPECT_EQ(testhooks::ReadState(*testhooks::FindControl(form, L"VurnButton_Disabled")).enabled, false);
        auto* back = static_cast<TVurnButton*>(testhooks::FindControl(form, L"VurnButton_MainMenu"));
        EXPECT_FALSE(back->Glyph().Empty());
        // The second sheet of the page control, for the list view, memo and shape.
        auto* pc = static_cast<TPageControl*>(testhooks::FindControl(form, L"PageControl1"));
        // Switching to the second sheet shows the list view, memo and shape band.
        pc->SetActivePage(pc->Pages(1));
        PumpMessagesFor(200);
        Bitmap32 lists = testhooks::CaptureFromScreen(form.Handle());
        EXPECT_TRUE(lists.SaveToPng(ArtifactPath(L"gallery_lists.png")));
        // This point, relative to the page control's origin, is meant to fall on the shape band,
        // whose brush colour is (244, 244, 244).
        EXPECT_EQ(lists.Pixel(244 + 100, 204 + 24 + 6), MakeArgb(255, 244, 244, 244));
    }
    Skin_SetFolder(old);
}
