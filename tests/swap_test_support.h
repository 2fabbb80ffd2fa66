// Races against deletions in folders that others may write: a second process keeps
// swapping a folder on the path with a look-alike whose sub-folder of the same name is a
// link to a folder of same-named decoys, while the deletion runs. Whatever the deletion
// does, no decoy may go. The swapper is a Windows program (zq_folder_swapper.exe), so that
// the system applies its sharing rules to each rename; the link is made on the host where
// the system cannot make one (link_test_support.h).
#pragma once

#include "file_security.h"
#include "link_test_support.h"
#include "support/running_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zqtest {

// One swapping process, from its start until it ended by itself after Stop (or its time).
class FolderSwapper {
public:
    FolderSwapper(const std::wstring& first, const std::wstring& second, unsigned maxSeconds = 120)
        : stop_(first + L".stop"), ready_(first + L".ready"), counterName_(new_counter_name()),
          counter_(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, counterName_.c_str())),
          live_(counter_ ? static_cast<volatile LONG*>(::MapViewOfFile(counter_.get(), FILE_MAP_WRITE, 0, 0, 0))
                         : nullptr),
          process_(L"\"" + test_dir() + L"\\zq_folder_swapper.exe\" \"" + first + L"\" \"" + second + L"\" \"" +
                   (first + L".stop") + L"\" \"" + (first + L".ready") + L"\" " + std::to_wstring(maxSeconds) + L" " +
                   counterName_) {}
    ~FolderSwapper() {
        Stop();
        if (live_) ::UnmapViewOfFile(const_cast<LONG*>(live_));
    }
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;

    // The swaps done so far, each counted as soon as it is done; -1 when nobody counts.
    long Swaps() const { return live_ ? ::InterlockedCompareExchange(const_cast<LONG*>(live_), 0, 0) : -1; }
    // Waits until the swapper has swapped more often than `seen`, up to a minute on a loaded
    // machine (it cannot while anything holds a folder it swaps); false when it did not.
    bool SwappedSince(long seen) const {
        const ULONGLONG end = ::GetTickCount64() + 60000;
        while (Swaps() <= seen) {
            if (!live_ || ::GetTickCount64() > end || process_.Ended(0)) return false;
            ::Sleep(1);
        }
        return true;
    }

    // Waits until a whole swap and its way back were done: the race is on from then.
    bool Ready() const {
        if (!process_) return false;
        for (int i = 0; i < 2400; ++i) {
            if (::GetFileAttributesW(ready_.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            if (process_.Ended(25)) return false;
        }
        return false;
    }
    // Asks it to stop and waits until it put both folders back: the swaps it made, or -1
    // when it failed or did not end.
    long Stop() {
        if (stopped_) return swaps_;
        stopped_ = true;
        write_file(stop_, "stop");
        const auto code = process_ ? process_.Wait(120000) : std::nullopt;
        const std::string count = read_file(ready_);
        ::DeleteFileW(stop_.c_str());
        ::DeleteFileW(ready_.c_str());
        swaps_ = code && *code == 0 ? std::atol(count.c_str()) : -1;
        return swaps_;
    }

private:
    static std::wstring new_counter_name() {
        static long made = 0;
        return L"zq_swapper_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++made);
    }

    std::wstring stop_, ready_, counterName_;
    zq::unique_handle counter_;
    volatile LONG* live_;
    Running process_;
    bool stopped_ = false;
    long swaps_ = -1;
};

// The folders of one race: `Real` is swapped with `Alike`; the files to delete lie in
// Real\Sub, and Alike\<first name of Sub> is a link to `Decoys`, which holds the rest of
// Sub with the same file names. Made in a folder of the test's own.
class SwapScene {
public:
    std::wstring Real, Alike, Decoys, Sub;
    std::vector<std::wstring> Names;

    // False (the test then skips) when no link can be made here.
    bool Make(const std::wstring& base, const std::wstring& realName, const std::wstring& sub, size_t count,
              const std::wstring& extension) {
        Real = base + L"\\" + realName;
        Alike = base + L"\\" + realName + L"_alike";
        Decoys = base + L"\\decoys";
        Sub = sub;
        for (size_t i = 0; i < count; ++i) Names.push_back(L"f" + std::to_wstring(1000 + i) + extension);
        const size_t slash = sub.find(L'\\');
        const std::wstring below = slash == std::wstring::npos ? std::wstring() : sub.substr(slash + 1);
        make_dirs(Alike);
        make_dirs(below.empty() ? Decoys : Decoys + L"\\" + below);
        for (const auto& n : Names) write_file(DecoyFile(n), "decoy");
        Refill();
        return links_.make(Alike + L"\\" + sub.substr(0, slash), Decoys);
    }
    std::wstring RealFile(const std::wstring& name) const { return Real + L"\\" + Sub + L"\\" + name; }
    std::wstring DecoyFile(const std::wstring& name) const {
        const size_t slash = Sub.find(L'\\');
        return slash == std::wstring::npos ? Decoys + L"\\" + name : Decoys + L"\\" + Sub.substr(slash + 1) + L"\\" + name;
    }
    std::vector<std::wstring> RealFiles() const {
        std::vector<std::wstring> out;
        for (const auto& n : Names) out.push_back(RealFile(n));
        return out;
    }
    // Puts back the files a round deleted (called while nothing swaps).
    void Refill() const {
        make_dirs(Real + L"\\" + Sub);
        for (const auto& n : Names)
            if (::GetFileAttributesW(RealFile(n).c_str()) == INVALID_FILE_ATTRIBUTES) write_file(RealFile(n), "real");
    }
    // Decoys a round deleted or changed; they are put back, so that every round counts anew.
    size_t TakeDecoysLost() const {
        size_t lost = 0;
        for (const auto& n : Names) {
            if (read_file(DecoyFile(n)) == "decoy") continue;
            ++lost;
            write_file(DecoyFile(n), "decoy");
        }
        return lost;
    }
    size_t RealFilesLeft() const {
        size_t left = 0;
        for (const auto& f : RealFiles()) left += ::GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES;
        return left;
    }

private:
    LinkMaker links_;
};

// Rounds of a deletion raced by the swapper: before each, `prepare` readies the work with
// the real files in place; `run` deletes while the folders swap. A deletion holds the folders
// it walked, which no swap can move meanwhile: the race is at its walks from a drive's root,
// and each of them waits until the swapper has swapped once more, so that every walk meets
// the folders as a swap left them, whatever the machine's speed. Counts what went, and the
// swaps done while the deletion ran: a round that walked must have seen one.
struct RaceCount {
    size_t DecoysLost = 0, RealDeleted = 0;
    long Swaps = 0, SwapsWhileRunning = 0, Walks = 0;
};

inline RaceCount RaceRounds(const SwapScene& scene, int rounds, const std::function<void()>& prepare,
                            const std::function<void()>& run) {
    RaceCount count;
    for (int round = 0; round < rounds; ++round) {
        scene.Refill();
        prepare();
        FolderSwapper swapper(scene.Real, scene.Alike);
        EXPECT_TRUE(swapper.Ready()) << "round " << round;
        long walks = 0;
        bool stalled = false;
        const long before = swapper.Swaps();
        ConfinedFolder_SetWalkObserver([&](const std::wstring&) {
            ++walks;
            if (!stalled && !swapper.SwappedSince(swapper.Swaps())) stalled = true;
        });
        run();
        ConfinedFolder_SetWalkObserver({});
        const long during = swapper.Swaps() - before;
        const long swaps = swapper.Stop();
        EXPECT_GE(swaps, 0) << "round " << round;
        EXPECT_FALSE(stalled) << "round " << round << ": a walk waited in vain for a swap";
        if (walks > 0) {
            EXPECT_GE(during, 1) << "round " << round << ": " << walks << " walks and no swap meanwhile";
        }
        count.Swaps += swaps;
        count.SwapsWhileRunning += during;
        count.Walks += walks;
        count.RealDeleted += scene.Names.size() - scene.RealFilesLeft();
        count.DecoysLost += scene.TakeDecoysLost();
    }
    EXPECT_GT(count.SwapsWhileRunning, 0) << "no swap raced the deletion in " << rounds << " rounds";
    std::printf("race: %d rounds, %ld swaps (%ld while deleting, %ld walks), %zu of %zu files deleted, %zu decoys "
                "deleted\n",
                rounds, count.Swaps, count.SwapsWhileRunning, count.Walks, count.RealDeleted,
                scene.Names.size() * static_cast<size_t>(rounds), count.DecoysLost);
    return count;
}

// Keeps switching one name in a folder of the test between a plain file and a host link to
// a folder elsewhere, about every millisecond, as a user's program may while ZQ7 works on
// the name. A host program, since only the host can make a link here, and since a host's
// renames ignore sharing: it switches even while a Windows program holds the file. A plain
// file taken away is made anew and a link taken away is made again, so that one switcher
// serves many calls. At its end it takes away every link it left in the folder (never what
// they lead to).
class HostNameSwitcher {
public:
    HostNameSwitcher(const std::wstring& name, const std::wstring& linkTarget, unsigned maxSeconds = 300)
        : script_(name + L".pl"), stop_(name + L".stop"), ready_(name + L".ready") {
        static const char kScript[] = R"(use strict; use warnings;
my ($name, $target, $stop, $ready, $secs) = @ARGV;
my ($plain, $link) = ("$name.plain", "$name.link");
(my $folder = $name) =~ s{/[^/]*$}{};
sub put { my ($t) = @_; open(my $o, '>', "$ready.part") or return; print $o $t; close $o; rename("$ready.part", $ready); }
sub plain_at { my ($p) = @_; open(my $o, '>', $p) or return; print $o 'plain'; close $o; }
sub taken { my ($p) = @_; return !-l $p && !-e $p; }
plain_at($name) if taken($name);
symlink($target, $link) if taken($link);
my $end = time + $secs; my $n = 0;
while (!-e $stop && time < $end) {
  if (-l $name) { rename($name, $link) if taken($link); }
  if (taken($name)) { if (-f $plain && !-l $plain) { rename($plain, $name); } else { plain_at($name); } }
  select(undef, undef, undef, 0.001);
  if (-f $name && !-l $name) { rename($name, $plain) if taken($plain); }
  if (taken($name)) { if (-l $link) { rename($link, $name); } else { symlink($target, $name); } }
  select(undef, undef, undef, 0.001);
  put('ready') if ++$n == 2;
}
if (opendir(my $d, $folder)) { for my $e (readdir $d) { unlink "$folder/$e" if -l "$folder/$e"; } closedir $d; }
put("done $n");
)";
        write_file(script_, kScript);
        started_ = detail::run_host("/usr/bin/perl", L"\"" + detail::host_path(script_) + L"\" \"" +
                                                        detail::host_path(name) + L"\" \"" +
                                                        detail::host_path(linkTarget) + L"\" \"" +
                                                        detail::host_path(stop_) + L"\" \"" +
                                                        detail::host_path(ready_) + L"\" " + std::to_wstring(maxSeconds));
    }
    ~HostNameSwitcher() { Stop(); }
    HostNameSwitcher(const HostNameSwitcher&) = delete;
    HostNameSwitcher& operator=(const HostNameSwitcher&) = delete;

    // Waits until the name was both once: the switching is on from then.
    bool Ready() const {
        return started_ && wait_long([&] { return !read_file(ready_).empty(); });
    }
    // Asks it to stop and waits until it ended and took its links away: the switches it
    // made, or -1 when it did not end.
    long Stop() {
        if (stopped_) return switches_;
        stopped_ = true;
        if (!started_) return switches_;
        write_file(stop_, "stop");
        if (wait_long([&] { return read_file(ready_).rfind("done ", 0) == 0; }))
            switches_ = std::atol(read_file(ready_).c_str() + 5);
        ::DeleteFileW(stop_.c_str());
        ::DeleteFileW(ready_.c_str());
        ::DeleteFileW(script_.c_str());
        return switches_;
    }

private:
    // Wine gives no handle of a host program to wait on: its effects are waited for, up to
    // a minute on a loaded machine.
    static bool wait_long(const std::function<bool()>& done) {
        for (int i = 0; i < 2400; ++i) {
            if (done()) return true;
            ::Sleep(25);
        }
        return done();
    }

    std::wstring script_, stop_, ready_;
    bool started_ = false, stopped_ = false;
    long switches_ = -1;
};

// The folders at the root of a drive through which this process sends files to the recycle
// bin (their names carry its number); other test programs recycle on the same drive at the
// same time.
inline std::vector<std::wstring> staging_folders(wchar_t drive) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    const std::wstring own = L"$Quorvane staging " + std::to_wstring(::GetCurrentProcessId()) + L"-*";
    zq::unique_find list(::FindFirstFileW((std::wstring(1, drive) + L":\\" + own).c_str(), &data));
    if (list) {
        do found.push_back(data.cFileName);
        while (::FindNextFileW(list.get(), &data));
    }
    return found;
}

// Takes away the links in a folder on the host (the link, never what it leads to) and says
// whether the folder held anything else.
inline bool take_links(const std::wstring& folder) {
    bool onlyLinks = true;
    const std::wstring hostFolder = detail::host_path(folder);
    WIN32_FIND_DATAW data{};
    zq::unique_find list(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!list) return true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            onlyLinks = false;
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        if (!hostFolder.empty() && detail::run_host("/bin/rm", L"-f -- \"" + hostFolder + L"/" + name + L"\""))
            wait_for([&] { return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
    } while (::FindNextFileW(list.get(), &data));
    return onlyLinks;
}

// Under Wine a link that a host program switched in for a file's name arrives in the staging
// folder in the file's place and cannot be taken away there: it stays, never followed. Takes
// such links and this process's folders away and says whether they held anything but links.
inline bool only_links_left_in_staging(wchar_t drive) {
    bool onlyLinks = true;
    for (const auto& staging : staging_folders(drive)) {
        const std::wstring folder = std::wstring(1, drive) + L":\\" + staging;
        if (!take_links(folder)) onlyLinks = false;
        ::RemoveDirectoryW(folder.c_str());
    }
    return onlyLinks;
}

// A folder elsewhere with three files of known content, which a name switched to a link
// leads to: Lost() counts its files that are gone or changed since the last call and puts
// them back, so that every call counts anew.
class OutsideFolder {
public:
    explicit OutsideFolder(std::wstring folder) : folder_(std::move(folder)) { Lost(); }
    const std::wstring& Path() const { return folder_; }
    size_t Lost() const {
        size_t lost = 0;
        make_dirs(folder_);
        for (const wchar_t* n : {L"a.txt", L"b.txt", L"c.txt"}) {
            if (read_file(folder_ + L"\\" + n) == "outside") continue;
            ++lost;
            write_file(folder_ + L"\\" + n, "outside");
        }
        return lost;
    }

private:
    std::wstring folder_;
};

} // namespace zqtest
