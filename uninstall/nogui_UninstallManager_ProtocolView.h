// The log viewer's reader: reads one installation log into a tree of records: information
// lines, a folder tree of the logged files and a key tree of the logged registry values.
// The records live in a container of the reader that never moves them, each knowing its
// parent; the viewer's tree (view_ProtocolView) shows them. The state of a file or value
// is computed only when its row is drawn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct InstallLogDamageReport;

class WorkContext;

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
    // One record in the reader's tree; a parent always comes before its children.
    struct Node {
        TTreeData_ProtocolView Data;
        const Node* Parent = nullptr;  // null on the top level
    };
    // The byte-count text of the information line ("5 MB"), as the viewer writes sizes.
    using ByteCountText = std::function<std::wstring(int64_t bytes)>;

    explicit TProtocolView(ByteCountText byteCountText);
    TProtocolView(const TProtocolView&) = delete;
    TProtocolView& operator=(const TProtocolView&) = delete;

    // Forgets every record: a tree that shows them must be cleared first.
    void Clear();
    // The whole viewer: information, files and registry, each under its header. Messages
    // are pumped through the work context every 10th file or value.
    void Fill(const std::wstring& logPath, WorkContext& work);

    // A bold node of the top level; an empty text is a spacer.
    TTreeData_ProtocolView& AddHeader(const std::wstring& text);
    void AddInfoLines(const std::wstring& logPath);
    void AddFiles(const std::wstring& logPath, WorkContext& work);
    void AddRegistry(const std::wstring& logPath, WorkContext& work);
    // Every text before a "\" is a path element (found among the current node's path
    // elements by its exact text, else added with pathKind); the leaf goes below the last.
    TTreeData_ProtocolView& AddPath(const std::wstring& path, const std::wstring& leafText, int32_t leafKind,
                                    int32_t pathKind, const std::wstring& stateText);

    // Every record in the order added.
    const std::deque<Node>& Nodes() const { return nodes_; }

private:
    Node* AddNode(const Node* parent, TTreeData_ProtocolView record);

    ByteCountText byteCountText_;
    std::deque<Node> nodes_;
    // Path elements by parent and text, so that large folders are not searched row by row.
    std::map<std::pair<const Node*, std::wstring>, const Node*> elements_;
};

// The text of column 0: a key on the top level named by its root's short form
// ("MACHINE", "USER", "CLASSES") in the long form; else the record's text.
std::wstring ProtocolView_NodeText(const TProtocolView::Node& node);
// The viewer's lines for a damaged log: that it is damaged, the damaged file (the log or its
// undo file) and how. None for a sound log.
std::vector<std::wstring> ProtocolView_DamageLines(const InstallLogDamageReport& damage);
// Icon of a record: 0 folder, 1 file, 2 key, 3 value, 4 information; -1 for headers.
int ProtocolView_IconIndex(const TTreeData_ProtocolView& record);

// "(existiert nicht)", or type and data; a record without a root is unknown.
std::wstring ProtocolView_ValueState(HKEY root, const std::wstring& key, const std::wstring& valueName);
