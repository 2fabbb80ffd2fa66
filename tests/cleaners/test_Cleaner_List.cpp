// The list the three cleaner pages share over their engines' records: which rows it shows,
// which records check all and the menu's marks reach, and what its counts take in.
#include "view_Cleaner.h"

#include "VirtualDrawTree.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zq::ui;

namespace {

struct Row {
    bool Checked = false;
    bool Visible = true;
    bool Deleted = false;
    uint64_t Size = 0;
};

class RowList : public TCleanerRecordList<Row> {
public:
    explicit RowList(std::deque<Row>& rows) : TCleanerRecordList(rows, [](const Row& r) { return r.Size; }) {}
    void Attach(TVirtualDrawTree& tree) { Bind(tree, {}); }
};

} // namespace

TEST(CleanerList, CountsLeaveDeletedRecordsOutAndSumTheBytesOfEachKind) {
    std::deque<Row> rows = {{true, true, false, 10}, {true, false, false, 20}, {false, true, false, 40},
                            {true, true, true, 80}};
    RowList list(rows);
    const TCleanerList::TCounts c = list.Counts();
    EXPECT_EQ(c.Visible, 2u);
    EXPECT_EQ(c.CheckedVisible, 1u);
    EXPECT_EQ(c.Checked, 2u);
    EXPECT_EQ(c.CheckedVisibleBytes, 10u);
    EXPECT_EQ(c.CheckedBytes, 30u);
    EXPECT_EQ(c.TotalBytes, 70u);
    EXPECT_EQ(list.RecordCount(), 4u);
}

TEST(CleanerList, ShowsTheRecordsNotDeletedAndChecksOnlyTheRowsShown) {
    Form form;
    TVirtualDrawTree& tree = MakeControl<TVirtualDrawTree>(form, form, L"VirtualDrawTree_Rows", 0, 0, 200, 200);
    std::deque<Row> rows = {{false, true}, {false, false}, {false, true, true}, {true, true}};
    RowList list(rows);
    list.Attach(tree);
    list.Fill();
    EXPECT_EQ(tree.RootNodeCount(), 3);

    list.CheckVisible(true);
    EXPECT_TRUE(rows[0].Checked);
    EXPECT_FALSE(rows[1].Checked) << "a hidden row keeps its mark";
    EXPECT_FALSE(rows[2].Checked) << "a deleted record has no row";
    list.CheckVisible(false);
    EXPECT_FALSE(rows[0].Checked);
    EXPECT_FALSE(rows[3].Checked);

    // A filter shows the hidden row: check all reaches it now.
    rows[1].Visible = true;
    list.ApplyVisibility();
    list.CheckVisible(true);
    EXPECT_TRUE(rows[1].Checked);
    EXPECT_EQ(list.SelectedCount(), 0u);
    list.Clear();
    EXPECT_EQ(tree.RootNodeCount(), 0);
}
