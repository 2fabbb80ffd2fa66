// What the drive, registry and internet cleaner views do alike with their engine's records:
// the rows of the records not deleted, shown or hidden as the records say, check marks of the
// visible or the selected rows set through the records, and the counts of what is checked.
// The cleaner page's shared handlers reach a page's list only through TCleanerList.
#pragma once

#include "TreeBinding.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class TCleanerList {
public:
    // Deleted records count nowhere; bytes are those a record frees (0 where it frees none).
    struct TCounts {
        uint32_t Visible = 0, CheckedVisible = 0, Checked = 0;
        uint64_t CheckedVisibleBytes = 0, CheckedBytes = 0, TotalBytes = 0;
    };

    virtual ~TCleanerList() = default;
    // Shows the engine's records that are not deleted, hidden rows as the records say.
    virtual void Fill() = 0;
    // Empties the tree: before the engine clears or removes records.
    virtual void Clear() = 0;
    // Rows shown or hidden as the records' Visible flags say.
    virtual void ApplyVisibility() = 0;
    virtual void CheckVisible(bool checked) = 0;
    virtual void CheckSelected(bool checked) = 0;
    virtual std::size_t SelectedCount() const = 0;
    virtual std::size_t RecordCount() const = 0;
    virtual TCounts Counts() const = 0;

protected:
    TCleanerList() = default;
    TCleanerList(const TCleanerList&) = delete;
    TCleanerList& operator=(const TCleanerList&) = delete;
};

// The list of one engine's records of type Record (with Checked, Visible and Deleted flags).
template <typename Record>
class TCleanerRecordList : public TCleanerList {
public:
    using TBytesOf = uint64_t (*)(const Record&);

    void Fill() override {
        if (!binding_) return;
        std::vector<Record*> shown;
        shown.reserve(records_.size());
        for (Record& r : records_)
            if (!r.Deleted) shown.push_back(&r);
        binding_->Fill(shown);
        ApplyVisibility();
    }
    void Clear() override {
        if (binding_) binding_->Clear();
    }
    void ApplyVisibility() override {
        if (!binding_) return;
        zq::ui::TVirtualDrawTree& tree = binding_->Tree();
        tree.BeginUpdate();
        for (zq::ui::PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
            if (const Record* d = binding_->RecordOf(n)) tree.SetVisible(n, d->Visible);
        tree.EndUpdate();
        tree.Invalidate();
    }
    void CheckVisible(bool checked) override {
        if (!binding_) return;
        zq::ui::TVirtualDrawTree& tree = binding_->Tree();
        for (zq::ui::PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
            if (Record* d = binding_->RecordOf(n); d && tree.IsVisible(n)) d->Checked = checked;
        tree.Invalidate();
    }
    void CheckSelected(bool checked) override {
        if (!binding_) return;
        for (Record* d : binding_->SelectedRecords())
            if (d) d->Checked = checked;
        binding_->Tree().Invalidate();
    }
    std::vector<Record*> SelectedRecords() const {
        return binding_ ? binding_->SelectedRecords() : std::vector<Record*>{};
    }
    std::size_t SelectedCount() const override { return SelectedRecords().size(); }
    std::size_t RecordCount() const override { return records_.size(); }
    TCounts Counts() const override {
        TCounts c;
        for (const Record& r : records_) {
            if (r.Deleted) continue;
            const uint64_t bytes = bytesOf_ ? bytesOf_(r) : 0;
            c.TotalBytes += bytes;
            if (r.Checked) {
                ++c.Checked;
                c.CheckedBytes += bytes;
            }
            if (!r.Visible) continue;
            ++c.Visible;
            if (r.Checked) {
                ++c.CheckedVisible;
                c.CheckedVisibleBytes += bytes;
            }
        }
        return c;
    }

    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }
    bool Attached() const { return binding_ != nullptr; }

protected:
    TCleanerRecordList(std::deque<Record>& records, TBytesOf bytesOf) : records_(records), bytesOf_(bytesOf) {}
    ~TCleanerRecordList() override = default;

    // Takes the tree over: the records as node data with check boxes, as `handlers` draw,
    // compare and sort them.
    void Bind(zq::ui::TVirtualDrawTree& tree, typename zq::ui::TreeBinding<Record>::Handlers handlers) {
        binding_ = std::make_unique<zq::ui::TreeBinding<Record>>(tree, &Record::Checked, std::move(handlers));
    }
    zq::ui::TreeBinding<Record>& Binding() const { return *binding_; }

private:
    std::deque<Record>& records_;
    TBytesOf bytesOf_;
    std::unique_ptr<zq::ui::TreeBinding<Record>> binding_;
};
