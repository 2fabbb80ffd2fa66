// The log viewer: one installation log as a tree of information lines, logged files and
// logged registry values, each with its current state on this computer.
#pragma once

#include <windows.h>

#include "VurnButton.h"
#include "VirtualDrawTree.h"
#include "view_ProtocolView.h"
#include "ui_bitmap32.h"
#include "ui_component.h"
#include "ui_gdi.h"
#include "win_handles.h"

class WorkContext;

#include <memory>
#include <string>

// Fills the viewer from the log inside the caller's long run and shows it modally over the
// owner.
void ProtocolView_Show(HWND owner, const std::wstring& logPath, WorkContext& work);

class TForm_ZQ7Protocoll : public zq::ui::Form {
public:
    TForm_ZQ7Protocoll();
    std::wstring ClassName() const override { return L"TForm_ZQ7Protocoll"; }

    zq::ui::TVirtualDrawTree* VirtualDrawTree_ProtocolView = nullptr;
    zq::ui::TVurnButton* VurnButton_Expand = nullptr;
    zq::ui::TVurnButton* VurnButton_Collapse = nullptr;
    zq::ui::TVurnButton* VurnButton_Ok = nullptr;

    // Clears the tree and fills it from the log (hourglass meanwhile).
    void LoadLog(const std::wstring& logPath, WorkContext& work);
    TProtocolView& Reader() { return *reader_; }
    // Whether the node's text of the column is drawn whole at the column's present width
    // (not shortened with an ellipsis).
    bool CellTextFits(zq::ui::PVirtualNode node, int column) const;

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    DWORD WindowStyle() const override;

private:
    void Layout();
    void SetAllExpanded(bool expanded);
    void DrawNode(const zq::ui::TVTPaintInfo& info);

    std::unique_ptr<TProtocolView> reader_;
    zq::ui::TPngImageList icons_{16, 16};
    zq::unique_hgdiobj font_, boldFont_;
};
