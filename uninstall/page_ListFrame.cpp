// The list pages' frame. Its parts keep fixed places (search on the right, buttons from the
// right edge) that LayoutListFrame works out again for each size of the page.
#include "page_ListFrame.h"

#include "SkinAll.h"
#include "page_look.h"
#include "stripeskins.h"

#include <algorithm>

using namespace zq::ui;

namespace {

template <typename T>
T& Named(Component& owner, WinControl& parent, const wchar_t* name) {
    T& c = owner.Make<T>();
    c.Name = name;
    c.SetParent(&parent);
    return c;
}

TPanel& Strip(Component& owner, WinControl& parent, const wchar_t* name) {
    TPanel& p = Named<TPanel>(owner, parent, name);
    p.SetColor(kPageColor);
    return p;
}

} // namespace

void BuildListFrame(WinControl& page, const TListFrame& f, const wchar_t* commandsName,
                    const std::function<void(TPanel&)>& fillList, const std::function<void(TPanel&)>& fillCommands) {
    f.Panel_Top = &Strip(page, page, L"Panel_Top");
    f.Label_Total = &Named<TLabel>(page, *f.Panel_Top, L"Label_Total");
    TFont heading = f.Label_Total->Font();
    heading.Height = -17;
    heading.Bold = true;
    heading.Color = kHeadingColor;
    f.Label_Total->SetFont(heading);
    f.CurvyEdit_Filter = &Named<TEdit>(page, *f.Panel_Top, L"CurvyEdit_Filter");
    f.CurvyEdit_Filter->TabStop = true;
    f.Image_Search = &Named<TImage>(page, *f.Panel_Top, L"Image_Search");
    f.Image_Search->Center = true;
    f.Image_Search->SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));

    f.Panel_List = &Strip(page, page, L"Panel_List");
    fillList(*f.Panel_List);
    f.Panel_NothingFound = &Strip(page, *f.Panel_List, L"Panel_NothingFound");
    f.Panel_NothingFound->SetVisible(false);
    f.Image_NothingFound = &Named<TImage>(page, *f.Panel_NothingFound, L"Image_NothingFound");
    Stripe().CopyToPicture(64, f.Image_NothingFound->Picture, kNothingFoundCell, false, 1.0f);
    f.HTMLabel_NothingFound = &Named<THTMLabel>(page, *f.Panel_NothingFound, L"HTMLabel_NothingFound");

    f.Panel_Commands = &Strip(page, page, commandsName);
    f.HTMLabel_MarkedForUninstall = &Named<THTMLabel>(page, *f.Panel_Commands, L"HTMLabel_MarkedForUninstall");
    f.HTMLabel_MarkedForUninstall->SetVisible(false);
    fillCommands(*f.Panel_Commands);

    f.Panel_DownloadDB = &Strip(page, page, L"Panel_DownloadDB");
    f.Panel_DownloadDB->SetVisible(false);
    f.Label_DownloadDB = &Named<TLabel>(page, *f.Panel_DownloadDB, L"Label_DownloadDB");
    f.VurnButton_AbortDownload = &MakeListFrameButton(page, *f.Panel_DownloadDB, L"VurnButton_AbortDownload", L"Abbrechen");
    f.VurnButton_AbortDownload->Tag = 0;  // its caption comes from the message table
    f.VurnButton_AbortDownload->SetEnabled(false);
}

TVurnButton& MakeListFrameButton(Component& owner, WinControl& bar, const wchar_t* name, const wchar_t* caption) {
    TVurnButton& b = Named<TVurnButton>(owner, bar, name);
    b.Tag = 1;
    b.TabStop = true;
    b.SetCaption(caption);
    b.SetBounds(0, 10, 120, 32);
    return b;
}

int LayoutListFrame(const TListFrame& f, int w, int h,
                    std::initializer_list<std::pair<TVurnButton*, int>> buttonsFromRight) {
    const int listHeight = std::max(0, h - kTopHeight - kButtonsHeight);
    f.Panel_Top->SetBounds(0, 0, w, kTopHeight);
    f.CurvyEdit_Filter->SetBounds(w - kSearchWidth, 11, kSearchWidth - 26, 22);
    f.Image_Search->SetBounds(w - 24, 11, 22, 22);
    f.Label_Total->SetBounds(0, 11, std::max(0, w - kSearchWidth - 12), 24);
    f.Panel_List->SetBounds(0, kTopHeight, w, listHeight);
    const int nfWidth = std::min(500, w), nfHeight = 150;
    f.Panel_NothingFound->SetBounds((w - nfWidth) / 2, std::max(0, (listHeight - nfHeight) / 2), nfWidth, nfHeight);
    f.Image_NothingFound->SetBounds((nfWidth - 64) / 2, 8, 64, 64);
    f.HTMLabel_NothingFound->SetBounds(0, 80, nfWidth, 60);

    f.Panel_Commands->SetBounds(0, h - kButtonsHeight, w, kButtonsHeight);
    f.Panel_DownloadDB->SetBounds(0, h - kButtonsHeight, w, kButtonsHeight);
    int x = w;
    for (const auto& [button, width] : buttonsFromRight) {
        x -= width;
        button->AutoWidth = false;
        button->SetBounds(x, 12, width, 32);
        x -= 8;
    }
    f.HTMLabel_MarkedForUninstall->SetBounds(0, 8, std::max(0, x - 8), 40);
    f.VurnButton_AbortDownload->AutoWidth = false;
    f.VurnButton_AbortDownload->SetBounds(w - 120, 12, 120, 32);
    f.Label_DownloadDB->SetBounds(0, 20, std::max(0, w - 140), 16);
    return listHeight;
}
