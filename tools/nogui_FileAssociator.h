// The file associations of the system: every registered extension with its file type,
// description, open command and icon, whether the association is broken, the user's
// pending edits and removals, and writing them back after a registry backup. No window:
// the file associations page shows the records through its view unit (view_FileAssociator.h).
#pragma once

class TRegistryBackupSession;

#include "vurn_REG.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorkContext;

// One extension. The Stored* fields hold what was read, for comparison and reversal.
struct FileAssociationNode {
    std::wstring Name;         // the extension without its dot
    std::wstring Description;  // default value of the ProgID key
    std::wstring Key;          // the extension key with its dot, e.g. ".txt"
    std::wstring ProgID;       // the file type key; empty when none exists
    std::wstring CommandKey;   // "<ProgID>\shell\<verb>\command" as found; empty when none
    std::wstring Command;      // default value of CommandKey (edited by the user)
    std::wstring Executable;   // program of Command (derived)
    std::wstring IconFile;     // file part of DefaultIcon (derived)
    int32_t IconIndex = -1;    // index part of DefaultIcon, -1 when none (derived)
    std::wstring DefaultIcon;  // default value of <ProgID>\DefaultIcon (edited by the user)
    bool Defective = false;
    bool RemoveMark = false;   // the extension key is to be deleted
    std::wstring StoredCommand;
    std::wstring StoredIconFile;
    int32_t StoredIconIndex = -1;
    std::wstring StoredDefaultIcon;

    // Chosen in the list (the page keeps it in step with its tree).
    bool Selected = false;
    // Shown by the current filter.
    bool Visible = true;
    // The file type a change without ProgID will create; chosen before the backup so that
    // the backup covers exactly the key that is written.
    std::wstring NewProgID;
};

// The column order of the list and of the record comparison.
enum TFileAssociationColumn { colFA_Name = 0, colFA_Description = 1, colFA_Command = 2 };

// Extensions that are never listed (".EXE", ".LNK", ".BAT"...), any case, with the dot.
bool FA_IsProtectedExtension(const std::wstring& key);
// RemoveMark set, or DefaultIcon, Command or IconFile differ from the stored values (any
// case), or IconIndex differs.
bool FA_IsChanged(const FileAssociationNode& node);
// Executable, IconFile and IconIndex from Command and DefaultIcon.
void FA_Derive(FileAssociationNode& node);
// Whether the node is broken: no command, description or icon at all, or a command whose
// program (a full path outside System32) does not exist. `exists` tells whether a file
// exists (the read passes one that remembers its answers).
bool FA_IsDefective(const FileAssociationNode& node, const std::function<bool(const std::wstring& path)>& exists = {});
// <0, 0, >0 by the column: Name, Description, Command, upper-cased, ordinal.
int Compare_FileAssociations(const FileAssociationNode& a, const FileAssociationNode& b, int column);
// The entries of a comma-separated extension list: upper-cased, blanks removed, empty
// entries kept out.
std::vector<std::wstring> FA_SplitExtensionList(const std::wstring& list);
// Whether the upper-cased text contains the upper-cased search text.
bool FA_MatchesSearch(const FileAssociationNode& node, const std::wstring& search);

// The command that opens files with a program: "<program>" "%1".
std::wstring FA_CommandForProgram(const std::wstring& program);
// Where the icon picker starts: the icon text's file (expanded) with its index when that
// file exists, else the command's program (".exe" added when missing), else "shell32.dll".
void FA_IconPickerStart(const std::wstring& iconText, const std::wstring& command, std::wstring& file,
                        int32_t& index);

class TFileAssociator {
public:
    // One place the system merges into the classes root: a root and the path below it.
    struct ClassesPlace {
        HKEY Root = nullptr;
        std::wstring Path;
    };
    // Where the associations live. The system's classes root is a merged view of the
    // user's classes (which win) and the machine's; reading and writing both places
    // directly lets backups name the real key, which "reg import" can restore.
    struct Places {
        ClassesPlace User;     // HKEY_CURRENT_USER\Software\Classes
        ClassesPlace Machine;  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes
        RegView View = RegView::Default;
        static Places Product();
    };

    struct ApplyResult {
        bool BackupCreated = false;  // false: nothing was changed
        std::wstring BackupFile;
        int Successes = 0;
        int Failures = 0;
    };

    TFileAssociator() : TFileAssociator(Places::Product()) {}
    explicit TFileAssociator(Places places) : places_(std::move(places)) {}

    Places& GetPlaces() { return places_; }
    const Places& GetPlaces() const { return places_; }

    // The records, in the sort order below after every read. Their addresses stay put
    // until the next read.
    std::vector<std::unique_ptr<FileAssociationNode>> Tree;
    int32_t DefectCount = 0;  // broken associations found by the last read
    int32_t ChangeCount = 0;  // nodes with pending changes (kept by the page)
    std::wstring TypeAheadText;
    int SortColumn = colFA_Name;
    bool SortDescending = false;

    // Lists every extension of the classes root anew (protected ones left out), counts the
    // broken ones and sorts.
    void ReadAll(WorkContext& work);
    void Sort();

    // Reads one extension as the list does; null when the key does not exist.
    std::unique_ptr<FileAssociationNode> ReadOne(const std::wstring& key) const;

    // Writes the node's pending change; true when every write it needed succeeded.
    bool Apply(FileAssociationNode& node) const;
    // Saves every key the node's change touches into the backup file (under the key's real
    // place), keys the change will create as absent; false when any key could not be saved.
    bool BackupNode(FileAssociationNode& node, TRegistryBackupSession& backup) const;
    // Every changed node in list order: backed up, then applied when its backup is whole;
    // the description of the backup written; the shell told. Nothing is changed when no
    // backup file can be made.
    ApplyResult ApplyChanges(const std::wstring& backupFolder, WorkContext& work);

    // A file type name for a node without one: Name + "file", or with "_BM" (and a number
    // when that is taken too) so that no existing key is reused.
    std::wstring FreeProgID(const std::wstring& name) const;

    // Shows only nodes whose Name is in the comma-separated list; all for an empty list.
    void FilterByExtensions(const std::wstring& list);
    // Hides the visible nodes that do not contain the search text (empty: no change).
    void FilterBySearch(const std::wstring& search);

    // Adds the typed character to the prefix and gives the first visible node whose Name
    // begins with it (any case); null when none does or the character is ignored.
    FileAssociationNode* TypeAhead(wchar_t ch);

    // Puts back what was read: no removal, stored command and icon.
    static void Reverse(FileAssociationNode& node);

    int CountChanged() const;

private:
    Places places_;
};
