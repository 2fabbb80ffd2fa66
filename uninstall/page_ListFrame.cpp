// The list pages' frame. Its strips take the page's top and bottom by alignment and the list
// the rest; the search keeps to the right edge, the bar's buttons line up from the right and
// the note stays in the middle of the list, whatever the page's size.
#include "page_ListFrame.h"

#include "SkinAll.h"
#include "page_look.h"
#include "stripeskins.h"
#include "ui_layout.h"

using namespace zq::ui;

namespace {

constexpr int kSearchTop = 11, kSearchHeight = 22;
constexpr int kBarButtonTop = 12, kBarButtonHeight = 32;

template <typename T>
T& Named(Component& owner, WinControl& parent, const wchar_t* name) {
    T& c = owner.Make<T>();
    c.Name = name;
    c.SetParent(&parent);
    return c;
}

template <typename Panel = TPanel>
Panel& Strip(Component& owner, WinControl& parent, const wchar_t* name, TAlign align, int height = 0) {
    Panel& p = Named<Panel>(owner, parent, name);
    p.SetColor(kPageColor);
    p.SetHeight(height);
    p.SetAlign(align);
    return p;
}

// Aligned with a margin all round (left, top, right, bottom).
void AlignWithin(Control& c, TAlign align, RECT margins) {
    c.AlignWithMargins = true;
    c.Margins = margins;
    c.SetAlign(align);
}

} // namespace

void BuildListFrame(WinControl& page, const TListFrame& f, const wchar_t* commandsName,
                    const std::function<void(TPanel&)>& fillList, const std::function<void(TPanel&)>& fillCommands) {
    // The count on the left, the search field with its icon at the right edge.
    f.Panel_Top = &Strip(page, page, L"Panel_Top", TAlign::alTop, kTopHeight);
    // The count's label takes the width of its text.
    f.Label_Total =
        &TBox::Row(page, *f.Panel_Top, 0, kSearchTop).Place(Named<TLabel>(page, *f.Panel_Top, L"Label_Total"), 0, 24);
    TFont heading = f.Label_Total->Font();
    heading.Height = -17;
    heading.Bold = true;
    heading.Color = kHeadingColor;
    f.Label_Total->SetFont(heading);
    TBox search = TBox::Row(page, *f.Panel_Top, f.Panel_Top->Width() - kSearchWidth, kSearchTop, 2);
    f.CurvyEdit_Filter =
        &search.Place(Named<TEdit>(page, *f.Panel_Top, L"CurvyEdit_Filter"), kSearchWidth - 26, kSearchHeight);
    f.CurvyEdit_Filter->TabStop = true;
    f.Image_Search = &search.Place(Named<TImage>(page, *f.Panel_Top, L"Image_Search"), kSearchHeight, kSearchHeight);
    f.Image_Search->Center = true;
    f.Image_Search->SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));
    for (Control* c : {static_cast<Control*>(f.CurvyEdit_Filter), static_cast<Control*>(f.Image_Search)})
        c->Anchors = {.Left = false, .Top = true, .Right = true, .Bottom = false};

    // The list takes what the strips leave; the note lies over its lists in its middle.
    TCentringPanel& list = Strip<TCentringPanel>(page, page, L"Panel_List", TAlign::alClient);
    f.Panel_List = &list;
    fillList(list);
    const TListNote note =
        MakeListNote(page, list, {L"Panel_NothingFound", L"Image_NothingFound", L"HTMLabel_NothingFound"}, kPageColor);
    f.Panel_NothingFound = note.Panel;
    f.Image_NothingFound = note.Image;
    f.HTMLabel_NothingFound = note.Text;
    Stripe().CopyToPicture(64, f.Image_NothingFound->Picture, kNothingFoundCell, false, 1.0f);

    // The bar: the page's buttons from the right edge inwards, the summary in the rest.
    f.Panel_Commands = &Strip(page, page, commandsName, TAlign::alBottom, kButtonsHeight);
    f.HTMLabel_MarkedForUninstall = &Named<THTMLabel>(page, *f.Panel_Commands, L"HTMLabel_MarkedForUninstall");
    f.HTMLabel_MarkedForUninstall->SetVisible(false);
    AlignWithin(*f.HTMLabel_MarkedForUninstall, TAlign::alClient, {0, 8, 8, 4});
    fillCommands(*f.Panel_Commands);

    // The download strip takes the bar's place: the page shows one or the other.
    f.Panel_DownloadDB = &Strip(page, page, L"Panel_DownloadDB", TAlign::alBottom, kButtonsHeight);
    f.Panel_DownloadDB->SetVisible(false);
    f.Label_DownloadDB = &TBox::Row(page, *f.Panel_DownloadDB, 0, 20)
                              .Place(Named<TLabel>(page, *f.Panel_DownloadDB, L"Label_DownloadDB"), 0, 16);
    f.VurnButton_AbortDownload =
        &MakeListFrameButton(page, *f.Panel_DownloadDB, L"VurnButton_AbortDownload", L"Abbrechen", 120);
    f.VurnButton_AbortDownload->Tag = 0;  // its caption comes from the message table
    f.VurnButton_AbortDownload->SetEnabled(false);
}

TVurnButton& MakeListFrameButton(Component& owner, WinControl& bar, const wchar_t* name, const wchar_t* caption,
                                 int width) {
    TVurnButton& b = Named<TVurnButton>(owner, bar, name);
    b.Tag = 1;
    b.TabStop = true;
    b.AutoWidth = false;
    b.SetCaption(caption);
    b.SetWidth(width);
    AlignWithin(b, TAlign::alRight, {8, kBarButtonTop, 0, kButtonsHeight - kBarButtonTop - kBarButtonHeight});
    return b;
}
