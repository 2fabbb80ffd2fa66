// Benchmark of the virtual tree (not a timed test): fill 100,000 records, sort them by a
// column and paint one screen; the sort is reported as a ratio to std::sort of the same
// records. Exits non-zero only when the tree's result is wrong.
#include "VirtualDrawTree.h"
#include "ui_testhooks.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace zq::ui;

namespace {

struct Record {
    std::wstring name;
    long long size = 0;
    int rating = 0;
};

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main() {
    constexpr int kCount = 100000;
    std::mt19937 rng(7);
    std::vector<Record> records(kCount);
    for (int i = 0; i < kCount; ++i) {
        records[std::size_t(i)].name = L"Program " + std::to_wstring(rng() % 1000000) + L" " + std::to_wstring(i);
        records[std::size_t(i)].size = static_cast<long long>(rng());
        records[std::size_t(i)].rating = static_cast<int>(rng() % 5);
    }
    auto byName = [](const Record& a, const Record& b) { return a.name < b.name; };

    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    std::vector<Record> copy = records;
    auto t1 = clock::now();
    std::sort(copy.begin(), copy.end(), byName);
    auto t2 = clock::now();

    Form form;
    form.SetClientSize(800, 600);
    form.PlaceOffScreen();
    auto& tree = form.Make<TVirtualDrawTree>();
    tree.SetParent(&form);
    tree.SetBounds(0, 0, 800, 600);
    tree.SetNodeDataType<Record>();
    tree.Header.Columns = {{L"Name", 400}, {L"Size", 200}, {L"Rating", 150}};
    tree.OnCompareNodes = [](TVirtualDrawTree& t, PVirtualNode a, PVirtualNode b, int) {
        const std::wstring& x = t.GetNodeData<Record>(a)->name;
        const std::wstring& y = t.GetNodeData<Record>(b)->name;
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    tree.OnDrawNode = [](TVirtualDrawTree& t, const TVTPaintInfo& pi) {
        const Record* r = t.GetNodeData<Record>(pi.Node);
        std::wstring text = pi.Column == 0 ? r->name : pi.Column == 1 ? std::to_wstring(r->size) : std::to_wstring(r->rating);
        RECT rc = pi.ContentRect;
        ::DrawTextW(pi.Canvas, text.c_str(), static_cast<int>(text.size()), &rc, DT_SINGLELINE | DT_VCENTER);
    };
    form.Show();

    auto t3 = clock::now();
    tree.BeginUpdate();
    for (const Record& r : records) *tree.GetNodeData<Record>(tree.AddChild(nullptr)) = r;
    tree.EndUpdate();
    auto t4 = clock::now();
    tree.SortTree(0, TSortDirection::sdAscending);
    auto t5 = clock::now();
    Bitmap32 shot = testhooks::Capture(tree.Handle());
    auto t6 = clock::now();

    bool ok = tree.TotalCount() == kCount && !shot.Empty() && tree.LastPaintedRows() < 40;
    int i = 0;
    for (PVirtualNode n = tree.GetFirst(); n && ok; n = tree.GetNext(n), ++i)
        ok = tree.GetNodeData<Record>(n)->name == copy[std::size_t(i)].name;
    double sortStd = Ms(t1, t2), sortTree = Ms(t4, t5);
    std::printf("records: %d, node block %zu bytes for a %zu-byte record\n", kCount, tree.NodeBlockSize(),
                sizeof(Record));
    std::printf("copy vector: %.1f ms, fill tree: %.1f ms\n", Ms(t0, t1), Ms(t3, t4));
    std::printf("std::sort: %.1f ms, tree sort: %.1f ms, ratio %.2f\n", sortStd, sortTree,
                sortStd > 0 ? sortTree / sortStd : 0.0);
    std::printf("paint one screen: %.1f ms (%d rows)\n", Ms(t5, t6), tree.LastPaintedRows());
    std::printf("%s\n", ok ? "result: sorted order matches" : "result: WRONG");
    return ok ? 0 : 1;
}
