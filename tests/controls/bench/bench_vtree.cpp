// Benchmark of a record list in the virtual tree (not a timed test). For each list size:
// the header sort of a bound tree against std::stable_sort of the same record pointers
// with the same compare (also against the tree's own merge sort of those pointers, and
// std::sort of the records themselves); the fill against its floor, a node block of the
// tree's size per record made in one array (zeroed header, record pointer written after it);
// one painted screen against an owner-data ListView over the same records; and what a row
// costs in memory. The sorts of
// a round run back to back, rounds alternate which runs first, and medians are compared.
// Usage: bench_vtree [rows,rows,...=100000,1000000] [rounds=7]
// Exits non-zero only when the tree's order is wrong.
#include "TreeBinding.h"
#include "ui_testhooks.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zq::ui;

namespace {

struct Record {
    std::wstring name;
    long long size = 0;
    int rating = 0;
    bool checked = false;
};

// As an engine's compare in its own unit: called, not inlined, on both sides.
__attribute__((noinline)) int CompareRecords(const Record& a, const Record& b, int column) {
    switch (column) {
    case 1: return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    case 2: return a.rating - b.rating;
    default: return a.name.compare(b.name);
    }
}

std::wstring CellText(const Record& r, int column) {
    return column == 0 ? r.name : column == 1 ? std::to_wstring(r.size) : std::to_wstring(r.rating);
}

// A report ListView that asks for every text it shows (LVS_OWNERDATA): the native
// baseline for holding many rows.
class OwnerDataList : public WinControl {
public:
    const std::vector<Record*>* Rows = nullptr;
    std::wstring ClassName() const override { return L"TListView"; }
    bool HandleNotify(UINT msg, WPARAM, LPARAM lp, LRESULT& result) override {
        if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lp)->code != LVN_GETDISPINFOW) return false;
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(lp);
        if ((di->item.mask & LVIF_TEXT) && Rows && di->item.iItem >= 0 &&
            static_cast<std::size_t>(di->item.iItem) < Rows->size() && di->item.cchTextMax > 0) {
            const std::wstring text = CellText(*(*Rows)[std::size_t(di->item.iItem)], di->item.iSubItem);
            const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(di->item.cchTextMax - 1));
            std::wmemcpy(di->item.pszText, text.c_str(), n);
            di->item.pszText[n] = L'\0';
        }
        result = 0;
        return true;
    }

protected:
    const wchar_t* WindowClassName() const override { return WC_LISTVIEWW; }
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override {
        return (WinControl::WindowStyle() & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | LVS_REPORT | LVS_OWNERDATA;
    }
    void HandleCreated() override {
        const wchar_t* captions[] = {L"Name", L"Size", L"Rating"};
        const int widths[] = {400, 200, 150};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH;
            c.pszText = const_cast<wchar_t*>(captions[i]);
            c.cx = widths[i];
            ListView_InsertColumn(HandleIfCreated(), i, &c);
        }
    }
};

using Clock = std::chrono::steady_clock;

template <typename Fn>
double TimeMs(Fn fn) {
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// One list size: returns false when the tree's order differs from the baseline's.
bool Run(int count, int rounds) {
    std::mt19937 rng(7);
    std::vector<Record> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Record& r = records[std::size_t(i)];
        r.name = L"Program " + std::to_wstring(rng() % 1000000) + L" " + std::to_wstring(i);
        r.size = static_cast<long long>(rng());
        r.rating = static_cast<int>(rng() % 5);
    }
    std::vector<Record*> unsorted;
    for (Record& r : records) unsorted.push_back(&r);
    const auto byName = [](const Record* a, const Record* b) { return CompareRecords(*a, *b, 0) < 0; };

    Form form;
    form.SetClientSize(800, 600);
    form.PlaceOffScreen();
    auto& tree = form.Make<TVirtualDrawTree>();
    tree.SetParent(&form);
    tree.SetBounds(0, 0, 800, 600);
    tree.Header.Columns = {{L"Name", 400}, {L"Size", 200}, {L"Rating", 150}};
    TreeBinding<Record>::Handlers handlers;
    handlers.Compare = CompareRecords;
    handlers.DrawCell = [](const TVTPaintInfo& pi, const Record& r) {
        const std::wstring text = CellText(r, pi.Column);
        RECT rc = pi.ContentRect;
        ::DrawTextW(pi.Canvas, text.c_str(), static_cast<int>(text.size()), &rc, DT_SINGLELINE | DT_VCENTER);
    };
    TreeBinding<Record> binding(tree, &Record::checked, handlers);
    auto& list = form.Make<OwnerDataList>();
    list.SetParent(&form);
    list.SetBounds(0, 0, 800, 600);
    list.Rows = &unsorted;
    form.Show();

    std::vector<double> treeSort, pointerSort, pointerMerge, recordSort, treeFill, blockFill, treePaint, listPaint;
    volatile unsigned char sink = 0;  // keeps the floor's array from being optimised away
    std::vector<double> roundRatio;  // tree sort / pointer stable_sort, measured back to back
    std::vector<Record*> sorted, merged;
    std::vector<Record> copy;
    bool ok = true;
    int paintedRows = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts from the unsorted order: the tree is filled anew.
        binding.Clear();
        treeFill.push_back(TimeMs([&] { binding.Fill(unsorted, TSortOrder{}); }));
        sorted = unsorted;
        merged = unsorted;
        copy = records;
        // The sorts run back to back, in turns first and last, so that a busy machine
        // weighs on both sides alike.
        const std::function<void()> sorts[] = {
            [&] { treeSort.push_back(TimeMs([&] { binding.Sort({0, TSortDirection::sdAscending}); })); },
            [&] { pointerSort.push_back(TimeMs([&] { std::stable_sort(sorted.begin(), sorted.end(), byName); })); },
            // The tree's own merge sort, buffer included, over the pointers alone: what
            // the tree adds around its algorithm.
            [&] {
                pointerMerge.push_back(TimeMs([&] {
                    const auto buffer = std::make_unique_for_overwrite<Record*[]>(merged.size() / 2 + 1);
                    auto less = byName;
                    zq::ui::detail::MergeSort(merged.data(), merged.data() + merged.size(), buffer.get(), less);
                }));
            },
            [&] {
                recordSort.push_back(TimeMs([&] {
                    std::sort(copy.begin(), copy.end(),
                              [](const Record& a, const Record& b) { return CompareRecords(a, b, 0) < 0; });
                }));
            },
        };
        if (round % 2 == 0)
            for (const auto& sort : sorts) sort();
        else
            for (auto it = std::rbegin(sorts); it != std::rend(sorts); ++it) (*it)();
        roundRatio.push_back(Ratio(treeSort.back(), pointerSort.back()));

        std::size_t i = 0;
        for (PVirtualNode n = tree.GetFirst(); n && ok; n = tree.GetNext(n), ++i) ok = binding.RecordOf(n) == sorted[i];
        ok = ok && i == sorted.size() && merged == sorted;

        // The fill's floor: what holding a node per row must write at the least.
        const std::size_t block = tree.NodeBlockSize();
        blockFill.push_back(TimeMs([&] {
            std::vector<unsigned char> nodes(unsorted.size() * block);
            for (std::size_t r = 0; r < unsorted.size(); ++r)
                std::memcpy(nodes.data() + r * block + TVirtualDrawTree::kHeaderSize, &unsorted[r], sizeof(Record*));
            sink = nodes[nodes.size() / 2];
        }));
        ListView_SetItemCountEx(list.Handle(), count, LVSICF_NOINVALIDATEALL);
        const auto paintTree = [&] {
            tree.Control::SetVisible(true);
            list.SetVisible(false);
            treePaint.push_back(TimeMs([&] { testhooks::Capture(tree.Handle()); }));
            paintedRows = tree.LastPaintedRows();
        };
        const auto paintList = [&] {
            list.SetVisible(true);
            tree.Control::SetVisible(false);
            listPaint.push_back(TimeMs([&] { testhooks::Capture(list.Handle()); }));
        };
        if (round % 2 == 0) {
            paintTree();
            paintList();
        } else {
            paintList();
            paintTree();
        }
    }

    const double sortTree = Median(treeSort), sortPointers = Median(pointerSort), sortRecords = Median(recordSort);
    const double mergePointers = Median(pointerMerge);
    const double fillTree = Median(treeFill), fillBlocks = Median(blockFill);
    const double paintTree = Median(treePaint), paintList = Median(listPaint);
    std::printf("%d rows, %d rounds (medians; sorts back to back, alternating which runs first)\n", count, rounds);
    std::printf("  header sort: tree %.1f ms vs std::stable_sort of the record pointers %.1f ms: ratio %.2f "
                "(round by round: median %.2f, %.2f to %.2f)\n",
                sortTree, sortPointers, Ratio(sortTree, sortPointers), Median(roundRatio),
                *std::min_element(roundRatio.begin(), roundRatio.end()),
                *std::max_element(roundRatio.begin(), roundRatio.end()));
    std::printf("  header sort: tree %.1f ms vs the tree's merge sort of the record pointers alone %.1f ms: ratio "
                "%.2f\n",
                sortTree, mergePointers, Ratio(sortTree, mergePointers));
    std::printf("  header sort: tree %.1f ms vs std::sort of the records %.1f ms: ratio %.2f\n", sortTree, sortRecords,
                Ratio(sortTree, sortRecords));
    std::printf("  fill: tree %.1f ms vs a node block per record in one array %.1f ms: ratio %.2f\n", fillTree,
                fillBlocks, Ratio(fillTree, fillBlocks));
    std::printf("  one screen painted through WM_PRINT: tree %.2f ms (%d rows) vs owner-data ListView %.2f ms: "
                "ratio %.2f\n",
                paintTree, paintedRows, paintList, Ratio(paintTree, paintList));
    std::printf("  memory per row: node header %zu B + record pointer %zu B = block %zu B; %.1f B with the chunks "
                "(the last one part-used) and row index; a sort borrows %zu B more while it runs\n",
                TVirtualDrawTree::kHeaderSize, sizeof(Record*), tree.NodeBlockSize(),
                static_cast<double>(tree.MemoryUsed()) / count,
                (sizeof(Record*) + sizeof(PVirtualNode)) * 3 / 2);
    std::printf("  %s\n", ok ? "result: sorted order matches" : "result: WRONG");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    const char* list = argc > 1 ? argv[1] : "100000,1000000";
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        if (v > 0) sizes.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::printf("floors: the header sort against std::stable_sort of the record pointers with the same compare; "
                "the fill against a node block of the tree's size per record in one array; one painted screen "
                "against an owner-data ListView\n");
    bool ok = true;
    for (int count : sizes) ok = Run(count, rounds) && ok;
    return ok ? 0 : 1;
}
