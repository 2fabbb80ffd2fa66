// The log viewer's reader: puts one installation log into a virtual tree as information
// lines, a folder tree of the logged files and a key tree of the logged registry values.
// The records live in a container of the reader that never moves them; the tree's nodes
// point at them. The state of a file or value is computed only when its row is drawn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

class WorkContext;

namespace zq::ui {
class TVirtualDrawTree;
struct TVirtualNode;
}

// What a node shows.
enum TProtocolViewKind : int32_t {
    PROTOCOLVIEW_INFO = 0,  // information line, header or spacer
    PROTOCOLVIEW_FOLDER = 1,
    PROTOCOLVIEW_FILE = 2,
    PROTOCOLVIEW_KEY = 3,
    PROTOCOLVIEW_VALUE = 4,
};

struct TTreeData_ProtocolView {
    std::wstring text;
    bool IsPathElement = false;
    bool IsHeader = false;
    int32_t Kind = PROTOCOLVIEW_INFO;
    std::wstring StateText;   // fixed second column (empty for files and values)
    HKEY Root = nullptr;      // values: their root; null when the log names a root unknown here
    std::wstring Path;        // files: the full path; values: the key below the root
    std::wstring ValueName;   // values
};

class TProtocolView {
public:
    // Sets the tree's node record to a pointer into Records.
    explicit TProtocolView(zq::ui::TVirtualDrawTree& tree);
    TProtocolView(const TProtocolView&) = delete;
    TProtocolView& operator=(const TProtocolView&) = delete;

    // Pumps window messages every 10th entry; null: a context of the reader's own.
    WorkContext* Work = nullptr;

    void Clear();
    // The whole viewer: information, files and registry, each under its header.
    void Fill(const std::wstring& logPath);

    // A bold node of the top level; an empty text is a spacer.
    TTreeData_ProtocolView& AddHeader(const std::wstring& text);
    void AddInfoLines(const std::wstring& logPath);
    void AddFiles(const std::wstring& logPath);
    void AddRegistry(const std::wstring& logPath);
    // Every text before a "\" is a path element (found among the current node's path
    // elements by its exact text, else added with pathKind); the leaf goes below the last.
    TTreeData_ProtocolView& AddPath(const std::wstring& path, const std::wstring& leafText, int32_t leafKind,
                                    int32_t pathKind, const std::wstring& stateText);

    const std::deque<TTreeData_ProtocolView>& Records() const { return records_; }
    static TTreeData_ProtocolView* RecordOf(const zq::ui::TVirtualDrawTree& tree, zq::ui::TVirtualNode* node);

private:
    zq::ui::TVirtualNode* AddNode(zq::ui::TVirtualNode* parent, TTreeData_ProtocolView record);
    void Pump(size_t count);

    zq::ui::TVirtualDrawTree& tree_;
    std::deque<TTreeData_ProtocolView> records_;
    // Path elements by parent and text, so that large folders are not searched row by row.
    std::map<std::pair<zq::ui::TVirtualNode*, std::wstring>, zq::ui::TVirtualNode*> elements_;
};

// The text of column 0 (top-level root names in their long form) and column 1.
std::wstring ProtocolView_NodeText(const zq::ui::TVirtualDrawTree& tree, zq::ui::TVirtualNode* node);
std::wstring ProtocolView_StateText(const TTreeData_ProtocolView& record);
// Icon of a record: 0 folder, 1 file, 2 key, 3 value, 4 information; -1 for headers.
int ProtocolView_IconIndex(const TTreeData_ProtocolView& record);

// "(existiert nicht)", or the last-write time ("c" form, local) and the size text; unknown
// for a file that is not on a local fixed drive (never looked at).
std::wstring ProtocolView_FileState(const std::wstring& path);
// "(existiert nicht)", or type and data; a record without a root is unknown.
std::wstring ProtocolView_ValueState(HKEY root, const std::wstring& key, const std::wstring& valueName);
