// The registry-undo file of a recorded process ("undo.reg"): before a watched process sets
// a value or creates a key, the state before the change is saved, and the file holds these
// blocks newest first, so that "reg import" of it brings back the state from before the
// installation. A save is one append to the file's journal ("undo.reg.journal", held open
// while the process is recorded); the blocks go into the file when the process's recording
// ends, and a journal that a killed logger left is folded in when the recording is evaluated.
#pragma once

#include <windows.h>

#include <string>

// Splits a key name in the kernel's form ("\REGISTRY\MACHINE\...", "\REGISTRY\USER\...",
// "\REGISTRY\CLASSES\...", any case) into its root and the path below it. False for any
// other form (a relative name among them) and for a root without a path.
bool Undo_KernelKeyToRoot(const std::wstring& kernelKey, HKEY& root, std::wstring& path);

// Keys whose values change all the time without any setup wanting it (shell folders, the
// Internet cache, mount points, the control set): a change below them is never undone.
// The kernel name is compared in upper case, anywhere in the name.
bool Undo_IsUnrecordedValueKey(const std::wstring& kernelKey);

// Saves the block for the top of the file (newest first): on disk in the journal when it
// returns true; false for an empty file name or a journal that did not take it.
bool WriteUndoRegFile(const std::wstring& block, const std::wstring& undoFile);

// The value's state before the change, in full "reg import" syntax (every type, escaped
// names and texts; a value that does not exist yet as "name"=-, a missing default value as
// @=""). The registry is read in the 64-bit view, where the kernel's names are at home.
// False when nothing was written: a name the file cannot hold (reg_script.h), a key name
// of another form, or a value that exists but cannot be read.
bool SaveValueState(const std::wstring& undoFile, const std::wstring& kernelKey, const std::wstring& valueName);

// A block that deletes the key again, written only when the key does not exist yet (a key
// that exists needs no undo), does not lie below the keys that are never undone and has a
// name a key line can carry.
bool SaveKeyCreation(const std::wstring& undoFile, const std::wstring& kernelKey);

// The end of a process's recording: the blocks saved for the undo file go into it newest
// first, in front of its earlier blocks (the file is rewritten beside itself and replaced
// only when complete), and its journal goes; so does a journal that a killed logger left.
// True when the file holds every block saved for it (also when there were none); false
// leaves the blocks in the journal for a later call.
bool UndoReg_EndRecording(const std::wstring& undoFile);
// The same for every undo file this process saves into in the folder or below it.
void UndoReg_EndRecordingsBelow(const std::wstring& folder);
