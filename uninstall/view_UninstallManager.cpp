// Shows the inventory's lists in the programs trees and draws their rows.
#include "view_UninstallManager.h"

#include "TreeBinding.h"
#include "VirtualDrawTree.h"
#include "datetime.h"
#include "global.h"
#include "nogui_Rating.h"
#include "text_helpers.h"
#include "ui_gdi.h"
#include "ui_imagelist.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <shellapi.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {


zq::unique_hgdiobj row_font(HDC dc) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    LOGFONTW lf{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) lf = ncm.lfMessageFont;
    else std::wcscpy(lf.lfFaceName, L"MS Shell Dlg 2");
    lf.lfHeight = -::MulDiv(9, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWidth = 0;
    lf.lfWeight = FW_NORMAL;
    return zq::unique_hgdiobj(::CreateFontIndirectW(&lf));
}

void draw_text_line(HDC dc, const std::wstring& text, int left, int top, int width) {
    if (text.empty() || width <= 0) return;
    RECT r{left, top, left + width, top + 32};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

std::wstring short_date_text(TDateTime value) {
    SYSTEMTIME st;
    if (value == 0 || !DateTime_ToSystemTime(value, st)) return {};
    wchar_t buf[128];
    const int n = ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 128);
    return n > 1 ? std::wstring(buf, static_cast<size_t>(n - 1)) : std::wstring();
}

// Each draws one column of a row with the font and text colour already selected.

void draw_name_cell(HDC dc, const RECT& cell, const TTreeData_Uninstall& data, const std::wstring& removedNote,
                    const std::wstring& versionWord, COLORREF secondLineColour) {
    const int width = cell.right - cell.left;
    std::wstring name = data.DisplayName;
    if (data.falsch_deinstalliert) name += L" " + removedNote;
    std::wstring second;
    if (!data.Publisher.empty()) {
        second = data.Publisher;
        if (!data.Version.empty()) second += L" (" + versionWord + L" " + data.Version + L")";
    } else {
        second = data.Version;
    }
    if (second.empty()) {
        draw_text_line(dc, name, cell.left + 40, cell.top + 15, width - 40);
        return;
    }
    draw_text_line(dc, name, cell.left + 40, cell.top + 7, width - 40);
    ::SetTextColor(dc, secondLineColour);
    draw_text_line(dc, second, cell.left + 40, cell.top + 24, width - 40);
}

// The first status that applies: logged, system component, broken (-1: none).
int status_icon_of(const TTreeData_Uninstall& data) {
    if (!data.Protokollfile.empty()) return 1;
    if (data.IsSystemComponent) return 2;
    if (data.defekt) return 0;
    return -1;
}

void draw_status_cell(HDC dc, const RECT& cell, int icon, const std::wstring& text, HIMAGELIST images) {
    if (icon >= 0 && images) ::ImageList_Draw(images, icon, dc, cell.left, cell.top + 15, ILD_TRANSPARENT);
    draw_text_line(dc, text, cell.left + 18, cell.top + 15, cell.right - cell.left - 18);
}

// The five stars of a rating as one picture, one for each combination of star states met,
// made from the star list's own stored pixels. Drawing an image costs about the same
// whatever its width (under Wine about half a millisecond), and a row drew five; the
// pixels come out as star by star, since the same list kind blends the same stored values.
class StarStrips {
public:
    // Draws the stars at x, y; false when no strip can be made from this list (a mask, no
    // 32-bit section, a star without alpha), and the caller draws them one by one.
    bool Draw(HIMAGELIST stars, const std::array<StarState, 5>& states, HDC dc, int x, int y) {
        int cx = 0, cy = 0;
        if (!stars || !::ImageList_GetIconSize(stars, &cx, &cy)) return false;
        const int count = ::ImageList_GetImageCount(stars);
        // Another list, or this one with other pictures (another skin or DPI): made again.
        // A list made where a freed one was can have its handle, so the pictures are
        // compared too (a few microseconds).
        if (stars != source_ || cx != size_.cx || cy != size_.cy || count != count_ || !SamePictures(stars))
            Load(stars, cx, cy, count);
        if (!strips_) return false;
        size_t key = 0;
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            const auto state = static_cast<size_t>(*it);
            if (state >= stars_.size()) return false;
            key = key * stars_.size() + state;
        }
        int& index = index_[key];
        if (index == kNotMade) index = MakeStrip(states);
        if (index < 0) return false;
        return ::ImageList_Draw(strips_.get(), index, dc, x, y, ILD_TRANSPARENT) != FALSE;
    }

private:
    static constexpr int kNotMade = -2;  // -1: could not be made

    void Load(HIMAGELIST stars, int cx, int cy, int count) {
        source_ = stars;
        size_ = {cx, cy};
        count_ = count;
        strips_.reset();
        stars_.clear();
        index_.fill(kNotMade);
        if (cx <= 0 || cy <= 0 || count < kStates) return;
        for (int i = 0; i < kStates; ++i) {
            std::vector<uint32_t> star = StoredPixels(stars, i, cx, cy);
            if (star.empty()) return;
            stars_.push_back(std::move(star));
        }
        strips_.reset(::ImageList_Create(5 * cx, cy, ILC_COLOR32, 11, 8));
        if (strips_) ::ImageList_SetBkColor(strips_.get(), ::ImageList_GetBkColor(stars));
    }

    bool SamePictures(HIMAGELIST stars) const {
        if (stars_.size() != static_cast<size_t>(kStates)) return false;
        for (int i = 0; i < kStates; ++i)
            if (StoredPixels(stars, i, size_.cx, size_.cy) != stars_[static_cast<size_t>(i)]) return false;
        return true;
    }

    // The image's pixels as the list keeps them (top row first); empty when the list is not
    // one whose drawing a strip repeats exactly.
    static std::vector<uint32_t> StoredPixels(HIMAGELIST stars, int i, int cx, int cy) {
        IMAGEINFO info{};
        if (!::ImageList_GetImageInfo(stars, i, &info) || info.hbmMask || !info.hbmImage) return {};
        DIBSECTION section{};
        if (::GetObjectW(info.hbmImage, sizeof(section), &section) != sizeof(section)) return {};
        const BITMAP& bm = section.dsBm;
        const RECT& r = info.rcImage;
        if (bm.bmBitsPixel != 32 || !bm.bmBits || r.right - r.left != cx || r.bottom - r.top != cy || r.left < 0 ||
            r.top < 0 || r.right > bm.bmWidth || r.bottom > bm.bmHeight)
            return {};
        ::GdiFlush();
        const bool bottomUp = section.dsBmih.biHeight > 0;
        std::vector<uint32_t> pixels(static_cast<size_t>(cx) * static_cast<size_t>(cy));
        bool anyAlpha = false;
        for (int y = 0; y < cy; ++y) {
            const int row = bottomUp ? bm.bmHeight - 1 - (r.top + y) : r.top + y;
            const auto* from = static_cast<const BYTE*>(bm.bmBits) + static_cast<size_t>(row) * bm.bmWidthBytes +
                               static_cast<size_t>(r.left) * 4;
            uint32_t* to = pixels.data() + static_cast<size_t>(y) * cx;
            std::memcpy(to, from, static_cast<size_t>(cx) * 4);
            for (int x = 0; x < cx; ++x) anyAlpha = anyAlpha || (to[x] >> 24) != 0;
        }
        // A list draws an image without any alpha opaque; in a strip it would be blended.
        return anyAlpha ? pixels : std::vector<uint32_t>();
    }

    int MakeStrip(const std::array<StarState, 5>& states) {
        const int cx = size_.cx, cy = size_.cy;
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 5 * cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        zq::unique_hgdiobj strip(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!strip || !bits) return -1;
        auto* to = static_cast<uint32_t*>(bits);
        for (int i = 0; i < 5; ++i) {
            const auto& star = stars_[static_cast<size_t>(states[static_cast<size_t>(i)])];
            for (int y = 0; y < cy; ++y)
                std::memcpy(to + static_cast<size_t>(y) * 5 * cx + static_cast<size_t>(i) * cx,
                            star.data() + static_cast<size_t>(y) * cx, static_cast<size_t>(cx) * 4);
        }
        return ::ImageList_Add(strips_.get(), static_cast<HBITMAP>(strip.get()), nullptr);
    }

    static constexpr int kStates = 3;  // empty, half, full
    HIMAGELIST source_ = nullptr;
    SIZE size_{};
    int count_ = 0;
    std::vector<std::vector<uint32_t>> stars_;  // by StarState
    zq::unique_himagelist strips_;
    std::array<int, 243> index_{};  // by the five states read as a number of base 3
};

void draw_stars_cell(HDC dc, const RECT& cell, const TTreeData_Uninstall& data, HIMAGELIST stars,
                     StarStrips& strips) {
    if (!data.is_rateable || !stars) return;
    const auto states = Rating_StarStates(data.Community_Rating, data.Community_Votes);
    if (strips.Draw(stars, states, dc, cell.left, cell.top + 15)) return;
    for (int i = 0; i < 5; ++i)
        ::ImageList_Draw(stars, static_cast<int>(states[static_cast<size_t>(i)]), dc, cell.left + 16 * i, cell.top + 15,
                         ILD_TRANSPARENT);
}

zq::ui::TSortOrder sort_order_of(const UninstallNodeList& list) {
    return {list.SortColumn, list.Direction};
}

// A tree's BeginUpdate, ended when this goes.
class TreeUpdate {
public:
    explicit TreeUpdate(zq::ui::TVirtualDrawTree& tree) : tree_(&tree) { tree_->BeginUpdate(); }
    TreeUpdate(TreeUpdate&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
    TreeUpdate(const TreeUpdate&) = delete;
    TreeUpdate& operator=(const TreeUpdate&) = delete;
    TreeUpdate& operator=(TreeUpdate&&) = delete;
    ~TreeUpdate() {
        if (tree_) tree_->EndUpdate();
    }

private:
    zq::ui::TVirtualDrawTree* tree_;
};

} // namespace

// The row font and the program icons, made once for the view and shared by every
// cell it draws.
class TUninstallManagerView::RowLook {
public:
    HFONT Font(HDC dc) {
        if (!font_) font_ = row_font(dc);
        return static_cast<HFONT>(font_.get());
    }
    // The icon at index in file, read from the file the first time (null when there is none).
    HICON Icon(const std::wstring& file, int32_t index) {
        auto [it, added] = icons_.try_emplace(file + L'|' + std::to_wstring(index));
        if (added) {
            const bool native = App_System().Is64BitWindows && Text_Upper(file).find(L"SYSTEM32") != std::wstring::npos;
            std::optional<ScopedFsRedirectionOff> redirection;
            if (native) redirection.emplace();
            HICON large = nullptr, small = nullptr;
            // An icon of another computer is not fetched: entries can be written by others.
            if (Path_IsOnLocalFixedDrive(file) && ::ExtractIconExW(file.c_str(), index, &large, &small, 1) != UINT_MAX) {
                zq::unique_hicon l(large), s(small);
                it->second = l ? std::move(l) : std::move(s);
            }
        }
        return it->second.get();
    }

    StarStrips Stars;

private:
    zq::unique_hgdiobj font_;
    std::unordered_map<std::wstring, zq::unique_hicon> icons_;
};


// ---- the view ----------------------------------------------------------------------------------

TUninstallManagerView::TUninstallManagerView(TUninstallManager& manager)
    : manager_(manager), look_(std::make_unique<RowLook>()) {}

TUninstallManagerView::~TUninstallManagerView() = default;

std::unique_ptr<TUninstallManagerView::Binding> TUninstallManagerView::MakeBinding(zq::ui::TVirtualDrawTree& tree,
                                                                                   UninstallNodeList& list) {
    Binding::Handlers rows;
    // A plain function, which the binding's sort calls directly.
    rows.Compare = +[](const UninstallNode& a, const UninstallNode& b, int column) {
        return DefaultEvent_CompareNodes(a.Data, b.Data, column);
    };
    rows.DrawCell = [this](const zq::ui::TVTPaintInfo& pi, const UninstallNode& node) {
        DefaultEvent_DrawNode(pi, node.Data, pi.Column);
    };
    // The list follows the click too, so that its order is the one shown.
    rows.HeaderClick = [this, &list](zq::ui::TSortOrder, int clickedColumn) {
        manager_.HeaderClick(list, clickedColumn);
        return sort_order_of(list);
    };
    return std::make_unique<Binding>(tree, &UninstallNode::Checked, std::move(rows));
}

void TUninstallManagerView::AttachTrees(zq::ui::TVirtualDrawTree* normal, zq::ui::TVirtualDrawTree* updates) {
    bindingNormal_ = normal ? MakeBinding(*normal, manager_.Tree_Normal) : nullptr;
    bindingUpdates_ =
        manager_.HasUpdatesTree() && updates ? MakeBinding(*updates, manager_.Tree_Updates) : nullptr;
    FillTrees();
}

UninstallNodeList* TUninstallManagerView::ListOf(const zq::ui::TVirtualDrawTree& tree) {
    if (bindingNormal_ && &bindingNormal_->Tree() == &tree) return &manager_.Tree_Normal;
    if (bindingUpdates_ && &bindingUpdates_->Tree() == &tree) return &manager_.Tree_Updates;
    return nullptr;
}

void TUninstallManagerView::FillTrees() {
    if (bindingNormal_) bindingNormal_->Fill(manager_.Tree_Normal.Nodes, sort_order_of(manager_.Tree_Normal));
    if (bindingUpdates_) bindingUpdates_->Fill(manager_.Tree_Updates.Nodes, sort_order_of(manager_.Tree_Updates));
}

void TUninstallManagerView::SortTrees() {
    if (bindingNormal_) bindingNormal_->Sort(sort_order_of(manager_.Tree_Normal));
    if (bindingUpdates_) bindingUpdates_->Sort(sort_order_of(manager_.Tree_Updates));
}

void TUninstallManagerView::Read(WorkContext& work, bool withProgramsRemovedWithoutLog) {
    // Emptied and filled within one update of each tree: the scroll bars keep their shape
    // through the read instead of going with the old rows and coming back with the new
    // ones, each time changing the tree's frame.
    std::vector<TreeUpdate> updates;
    updates.reserve(2);
    for (Binding* binding : {bindingNormal_.get(), bindingUpdates_.get()})
        if (binding) {
            updates.emplace_back(binding->Tree());
            binding->Clear();
        }
    manager_.Read(work);
    // The removed programs join the list at its end; the one fill below puts them in the
    // tree's order (its sort is stable: the rows read before keep theirs).
    if (withProgramsRemovedWithoutLog) manager_.Add_falsch_deinstalliert_to_Tree();
    FillTrees();
}

void TUninstallManagerView::Sort_by_Name() {
    manager_.Sort_by_Name();
    SortTrees();
}

void TUninstallManagerView::Sort_by_Date() {
    manager_.Sort_by_Date();
    SortTrees();
}

void TUninstallManagerView::Sort_by_Size() {
    manager_.Sort_by_Size();
    SortTrees();
}

void TUninstallManagerView::Helper_DrawIcon(HDC dc, std::optional<COLORREF> fill, const TTreeData_Uninstall& data,
                                            int x, int y) const {
    const auto fillSquare = [&] {
        if (fill) zq::ui::FillSolid(dc, RECT{x, y, x + 32, y + 32}, *fill);
    };
    bool drawn = false;
    if (!data.IconFile_File.empty())
        if (HICON icon = look_->Icon(data.IconFile_File, data.IconFile_Index)) {
            fillSquare();
            drawn = ::DrawIconEx(dc, x, y, icon, 32, 32, 0, nullptr, DI_NORMAL) != 0;
        }
    if (!drawn && DefaultIcon) {
        fillSquare();
        ::DrawIconEx(dc, x, y, DefaultIcon, 0, 0, 0, nullptr, DI_NORMAL);
    }
}

void TUninstallManagerView::DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_Uninstall& data,
                                                  int column) const {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    const int saved = ::SaveDC(dc);
    if (HFONT font = look_->Font(dc)) ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, pi.TextColor((data.defekt || data.falsch_deinstalliert) ? RGB(255, 0, 0) : RGB(0, 0, 0)));
    const int width = cell.right - cell.left;
    switch (column) {
    case 0:
        Helper_DrawIcon(dc, std::nullopt, data, cell.left + 2, cell.top + 6);
        draw_name_cell(dc, cell, data, manager_.Message(L"MESSAGE_ZQ7_TREE_ADDER_FALSCH_DEINSTALLIERT"),
                       manager_.Message(L"MESSAGE_VERSION"), pi.TextColor(RGB(64, 64, 64)));
        break;
    case 1: draw_text_line(dc, short_date_text(data.InstallDate), cell.left, cell.top + 15, width); break;
    case 2: draw_text_line(dc, GetTextString_SizeKB(data), cell.left, cell.top + 15, width); break;
    case 3: {
        // By status icon: 0 broken, 1 logged, 2 system component.
        static const wchar_t* const texts[] = {L"MESSAGE_ZQ7_TREE_STATUS_DEFEKT",
                                               L"MESSAGE_ZQ7_TREE_STATUS_HASPROTOCOL",
                                               L"MESSAGE_ZQ7_TREE_STATUS_SYSCOMP"};
        const int icon = status_icon_of(data);
        std::wstring text = icon >= 0 ? manager_.Message(texts[icon]) : std::wstring();
        // A log that is never applied shows why, with the broken icon.
        if (icon == 1 && data.Protokoll_Damaged) text = manager_.Message(L"MESSAGE_ZQ7_TREE_STATUS_DAMAGED");
        else if (icon == 1 && data.Protokoll_Untrusted) text = manager_.Message(L"MESSAGE_ZQ7_TREE_STATUS_UNTRUSTED");
        const bool refused = icon == 1 && (data.Protokoll_Damaged || data.Protokoll_Untrusted);
        draw_status_cell(dc, cell, refused ? 0 : icon, text, Status_ImageList);
        break;
    }
    case 4: draw_stars_cell(dc, cell, data, ImageList_Sterne, look_->Stars); break;
    default: break;
    }
    ::RestoreDC(dc, saved);
}

void UninstallManager_ShowBackupErrorBox(const std::wstring& text) {
    ::MessageBoxW(nullptr, text.c_str(), g_ApplicationTitle.c_str(), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}
