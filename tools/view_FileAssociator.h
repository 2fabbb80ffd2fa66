// How the file associations engine's records look in a tree: the binding with header
// click, comparison and painter, type-ahead on typed characters, the icons of files and
// extension types, and the selection texts of the file associations page. The engine
// (nogui_FileAssociator.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "VirtualDrawTree.h"
#include "nogui_FileAssociator.h"
#include "ui_bitmap32.h"
#include "win_handles.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// The list of extensions: a tree that hands typed characters to its page.
class TFileAssociationTree : public zq::ui::TVirtualDrawTree {
public:
    std::function<void(wchar_t ch)> OnKeyPress;
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// The page's status text (HTML) of one selected record.
std::wstring FA_SelectedInfoHtml(const FileAssociationNode& node, bool changed);

class TFileAssociatorView {
public:
    explicit TFileAssociatorView(TFileAssociator& fa) : fa_(fa) {}

    // Binds the tree: records as node data, header clicks, comparison, drawing and typed
    // characters (type-ahead).
    void Create(TFileAssociationTree& Tree);

    // Shows the engine's records (after a read) in its order with their visibility.
    void Fill();
    void Clear();
    // Shows and hides the rows as the records' Visible flags say.
    void ShowVisibility();
    // Tree selection into the records.
    void TakeSelection();
    // The first selected record (null when none).
    FileAssociationNode* FirstSelected() const;
    int SelectedCount() const;
    // Selects the record alone, focuses and scrolls to it.
    void SelectAlone(const FileAssociationNode& node);
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const FileAssociationNode& a, const FileAssociationNode& b, int column) {
        return Compare_FileAssociations(a, b, column);
    }
    // Red for broken, bold for changed; the file's or the type's icon beside the name,
    // the program's icon beside the command.
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const FileAssociationNode& d);
    // A typed character: selects the first visible record starting with the prefix typed
    // so far; true when one was selected. `OnChange` runs after a selection.
    bool DefaultEvent_KeyPress(wchar_t ch);
    std::function<void()> OnChange;

    // The large icon that stands for a record: its icon file's, else its type's; empty
    // when neither has one. Drawn over `background`.
    zq::ui::Bitmap32 LargeIcon(const FileAssociationNode& d, COLORREF background);

private:
    HICON FileIcon(const std::wstring& file, int index, bool large);
    HICON TypeIcon(const std::wstring& key, bool large);
    HFONT BoldFont(HDC dc);

    TFileAssociator& fa_;
    std::unique_ptr<zq::ui::TreeBinding<FileAssociationNode>> binding_;
    std::map<std::wstring, zq::unique_hicon> icons_;
    zq::unique_hgdiobj boldFont_;
};
