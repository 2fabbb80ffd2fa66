// The symbol of every strip cell that a window of the program shows, taken from the
// Papirus icon theme (Debian package papirus-icon-theme, GPL-3; its licence text ships
// beside the skin). Paths are below the theme's folder. Full-colour icons are drawn as
// they are; the theme's single-colour glyphs (16x16/actions, symbolic/...) are drawn in
// the colour given, which replaces their grey.
//
// Cells without an entry stay plain numbered tiles: no window shows them. The main
// window's 16-pixel list also loads 26, 57 and 76, but none of its menus shows those
// three, and nothing tells what they stand for.
#pragma once

namespace skingen {

struct Glyph {
    const char* icon = nullptr;
    const char* colour = nullptr;  // replaces `from`; nullptr: the icon's own colours
    const char* from = "#444444";
};

struct CellSymbol {
    int cell;
    const char* why;
    Glyph symbol;
    Glyph overlay{};  // drawn at half size into the bottom-right corner
};

inline constexpr const char* kBlue = "#1e88e5";
inline constexpr const char* kGreen = "#43a047";
inline constexpr const char* kRed = "#e53935";
inline constexpr const char* kOrange = "#fb8c00";
inline constexpr const char* kPurple = "#8e24aa";
inline constexpr const char* kSlate = "#546e7a";
inline constexpr const char* kAccent = "#f7a40b";
// The navigation column is dark; its labels are drawn in this grey.
inline constexpr const char* kNaviGrey = "#e0e0e0";

inline constexpr CellSymbol kCellSymbols[] = {
    // ---- messages and shared states
    {0, "done: finished uninstall, restored backup, the summary headline, backups of the main menu",
     {"48x48/emblems/emblem-checked.svg", kGreen, "#455a64"}},
    {1, "error cell of the program-wide strip: a picture that cannot be found", {"48x48/status/image-missing.svg"}},
    {2, "question of the yes/no box; the \"please select\" state of the list pages", {"48x48/status/dialog-question.svg"}},
    {3, "information box, nothing-found panels, details of an entry", {"48x48/status/dialog-information.svg"}},
    {4, "warning box, broken program in the programs list, the uninstall warning", {"48x48/status/dialog-warning.svg"}},
    {5, "error box", {"48x48/status/dialog-error.svg"}},
    {6, "service running or started automatically, start command", {"16x16/actions/media-playback-start.svg", kGreen}},
    {7, "stop command, disabled start type, entries rated as unneeded", {"16x16/actions/process-stop.svg", kRed}},
    {8, "manual start type: waits until something starts it", {"16x16/actions/media-playback-pause.svg", kOrange}},
    {9, "automatic start after a delay", {"16x16/actions/appointment-soon.svg", kBlue}},
    {10, "refresh command; the list is being read", {"16x16/actions/view-refresh.svg", kBlue}},
    {11, "apply the changed file associations", {"16x16/actions/dialog-ok-apply.svg", kGreen}},
    {12, "write a report", {"64x64/mimetypes/x-office-document.svg"}},
    {14, "delete the checked items now", {"64x64/places/user-trash-full.svg"}},
    {15, "search, searching, and the arrow that opens a category's list", {"64x64/apps/preferences-system-search.svg"}},
    {16, "removed (snapshot comparison, uninstall run), delete an entry, overlay \"gone\"", {"16x16/actions/list-remove.svg", kRed}},
    {17, "added (snapshot comparison, uninstall run), new autostart entry", {"16x16/actions/list-add.svg", kGreen}},
    {18, "installation log: logged programs, logged files, a new snapshot's name", {"64x64/mimetypes/text-x-log.svg"}},
    {19, "changed (snapshot comparison), edit an entry or a command line", {"16x16/actions/document-edit.svg", kOrange}},
    {20, "selected entries, mark the selected entries", {"symbolic/status/checkbox-checked-symbolic.svg", kBlue}},
    {21, "unmark the selected entries", {"symbolic/status/checkbox-symbolic.svg", kBlue}},
    {23, "options; other changes in the summaries", {"64x64/apps/preferences-system.svg"}},
    {24, "icon or picture of a registry entry (default icons, toolbox bitmaps)", {"64x64/mimetypes/image-x-generic.svg"}},
    {25, "notice of the snapshot pages", {"64x64/apps/sticky-notes.svg"}},
    {27, "\"open with\" lists of file types", {"64x64/apps/kmenuedit.svg"}},
    {29, "registry backups", {"64x64/apps/deja-dup.svg"}},
    {30, "summary, amount of data, votes counted", {"64x64/apps/baobab.svg"}},
    {31, "rate an entry online (community rating)", {"48x48/status/starred.svg"}},
    {37, "send a problem report", {"16x16/actions/tools-report-bug.svg", kRed}},
    {40, "advisor module", {"64x64/apps/help-faq.svg"}},
    {44, "download the rating database", {"16x16/actions/cloud-download.svg", kBlue}},
    {47, "drive: the undeleter's drive choice, the logger's file counter", {"64x64/devices/drive-harddisk.svg"}},
    {48, "folder", {"64x64/places/folder.svg"}},
    {49, "file", {"64x64/mimetypes/text-x-generic.svg"}},
    {50, "management console snap-ins (registry cleaner)", {"64x64/apps/preferences-system-windows.svg"}},
    {51, "recently used files (history lists)", {"16x16/actions/document-open-recent.svg", kBlue}},
    {52, "take a change back; access rights module", {"16x16/actions/edit-undo.svg", kOrange}},
    {54, "start-up password", {"48x48/status/dialog-password.svg"}},
    {55, "time: the logger's elapsed time, the task planner module", {"64x64/apps/accessories-clock.svg"}},
    {58, "registry key or value", {"64x64/mimetypes/text-x-ms-regedit.svg"}},
    {59, "all entries: total counters, the \"all\" view of the cleaners", {"16x16/actions/view-list-details.svg", kBlue}},
    {60, "visible entries", {"16x16/actions/view-visible.svg", kBlue}},
    {61, "size of the found files", {"16x16/actions/measure.svg", kBlue}},
    {62, "switch an autostart entry on", {"symbolic/actions/system-shutdown-symbolic.svg", kGreen}},
    {63, "switch an autostart entry off", {"symbolic/actions/system-shutdown-symbolic.svg", kSlate}},
    {64, "program: the default program icon, file types without a working program", {"64x64/mimetypes/application-x-executable.svg"}},
    {65, "drive cleaner category: error reports of crashed programs", {"64x64/apps/apport.svg"}},
    {66, "overlay \"empty\" (empty open-with lists)", {"48x48/emblems/emblem-unreadable.svg", kSlate, "#455a64"}},
    {67, "back to the cleaners' summary", {"16x16/actions/office-chart-bar.svg", kBlue}},
    {71, "please wait", {"64x64/apps/alarm-timer.svg"}},
    {72, "Windows: system components, the Windows flag of protected entries", {"64x64/apps/distributor-logo-windows.svg"}},
    {73, "drop a setup here; nothing done yet", {"16x16/actions/document-import.svg", kBlue}},
    {75, "back to the main menu", {"16x16/actions/go-home.svg", kBlue}},
    // ---- modules (the module catalogue; tools page, options dialog, backups page)
    {84, "module 1-click maintenance", {"64x64/apps/stacer.svg"}},
    {85, "module drive cleaner", {"64x64/apps/bleachbit.svg"}},
    {86, "module registry cleaner", {"64x64/apps/regedit.svg"}},
    {87, "module internet cleaner", {"64x64/apps/epiphany.svg"}},
    {88, "module defragmentation", {"64x64/apps/gparted.svg"}},
    {89, "module service manager", {"64x64/apps/preferences-system-services.svg"}},
    {90, "module autostart manager", {"64x64/apps/gnome-session-properties.svg"}},
    {91, "module process manager", {"64x64/apps/utilities-system-monitor.svg"}},
    {92, "module internet tuner", {"64x64/apps/preferences-system-network.svg"}},
    {93, "module anti-spy", {"64x64/apps/preferences-system-privacy.svg"}},
    {94, "module file wiper", {"16x16/actions/edit-delete-shred.svg", kRed}},
    {96, "module tweaks", {"64x64/apps/gnome-tweak-tool.svg"}},
    {97, "module icon saver", {"64x64/apps/preferences-desktop-icons.svg"}},
    {98, "module context menu manager", {"64x64/apps/menulibre.svg"}},
    {99, "module file associations", {"64x64/apps/preferences-desktop-default-applications.svg"}},
    {100, "module uninstaller: software that goes", {"64x64/apps/system-software-install.svg"}, {"16x16/actions/list-remove.svg", kRed}},
    {101, "module disk space explorer", {"64x64/apps/filelight.svg"}},
    {102, "module system information", {"64x64/apps/hardinfo.svg"}},
    {103, "module start button editor", {"64x64/apps/distributor-logo-windows.svg"}, {"16x16/actions/document-edit.svg", kOrange}},
    {104, "module disk doctor", {"64x64/apps/disk-utility.svg"}},
    {105, "module undeleter; restoring files", {"64x64/apps/cronopete_restore.svg"}},
    // ---- browsers and browser data
    {111, "Internet Explorer", {"64x64/apps/7596_iexplore.0.svg"}},
    {112, "Firefox", {"64x64/apps/firefox.svg"}},
    {113, "Opera", {"64x64/apps/opera.svg"}},
    {114, "Safari (its compass)", {"22x22/actions/compass.svg", kBlue}},
    {115, "Chrome", {"64x64/apps/google-chrome.svg"}},
    {123, "browser cache", {"64x64/apps/preferences-web-browser-cache.svg"}},
    {124, "cookies", {"64x64/apps/preferences-web-browser-cookies.svg"}},
    {125, "browser history", {"16x16/actions/document-open-recent.svg", kOrange}},
    {212, "Edge in the open-browser warning", {"64x64/apps/microsoft-edge.svg"}},
    {220, "Edge", {"64x64/apps/microsoft-edge.svg"}},
    // ---- pages and categories
    {127, "installed software: general options, installer data in the registry", {"64x64/apps/system-software-install.svg"}},
    {137, "create a snapshot", {"64x64/devices/camera-photo.svg"}, {"16x16/actions/list-add.svg", kGreen}},
    {138, "drive cleaner category: backup copies and archives", {"64x64/mimetypes/application-x-archive.svg"}},
    {143, "compare: snapshot comparison, files found by the manual search", {"64x64/apps/kompare.svg"}},
    {150, "start menu entries", {"64x64/apps/alacarte.svg"}},
    {165, "Windows firewall rules", {"64x64/apps/preferences-system-firewall.svg"}},
    {170, "the user's own filters and exceptions", {"64x64/apps/preferences-desktop-filter.svg"}},
    {174, "drive cleaner category: file fragments", {"64x64/mimetypes/application-x-partial-download.svg"}},
    {178, "help files", {"64x64/apps/help-browser.svg"}},
    {179, "fonts", {"64x64/mimetypes/font-x-generic.svg"}},
    {180, "application paths", {"64x64/places/folder-applications.svg"}},
    {181, "file types", {"64x64/mimetypes/unknown.svg"}},
    {182, "shared files (libraries)", {"64x64/mimetypes/application-x-sharedlib.svg"}},
    {183, "records of what was used (Windows usage lists, log files)", {"64x64/apps/utilities-log-viewer.svg"}},
    {184, "COM, OLE and ActiveX objects", {"16x16/actions/vmware-component.svg", kPurple}},
    {186, "system sounds", {"64x64/mimetypes/audio-x-generic.svg"}},
    {192, "marker of the chosen view", {"16x16/actions/go-next.svg", kAccent}},
    {193, "drive cleaner category: caches of programs", {"64x64/places/folder-temp.svg"}},
    {194, "drive cleaner category: temporary files", {"64x64/mimetypes/application-x-trash.svg"}},
    {195, "drive cleaner category: files of other software", {"64x64/apps/applications-other.svg"}},
    {196, "registry: uninstall summary, registry defragmentation module", {"64x64/apps/regedit.svg"}},
    {197, "module S.M.A.R.T. monitor", {"64x64/apps/gsmartcontrol.svg"}},
    {198, "drive cleaner category: memory dumps", {"64x64/mimetypes/application-x-raw-disk-image.svg"}},
    {199, "drive cleaner category: log files", {"64x64/mimetypes/text-x-changelog.svg"}},
    {203, "module font manager", {"64x64/apps/preferences-desktop-font.svg"}},
    {204, "module restore points", {"64x64/apps/timeshift.svg"}},
    {205, "module shortcut cleaner", {"64x64/mimetypes/inode-symlink.svg"}},
    {206, "module duplicate finder", {"64x64/apps/dupeguru.svg"}},
    {218, "module drive benchmark", {"64x64/apps/kdiskmark.svg"}},
    {219, "module file manager", {"64x64/apps/system-file-manager.svg"}},
    {221, "module anti-spy for Windows 10", {"64x64/apps/distributor-logo-windows.svg"}, {"64x64/apps/preferences-system-privacy.svg"}},
    {222, "module SSD wizard (flash memory)", {"64x64/devices/gnome-dev-memory.svg"}},
    {255, "a module without an icon of its own", {"48x48/emblems/emblem-generic.svg"}},
    // ---- main entries: the chosen one (start page tiles, options dialog, default app image)
    {223, "overview, chosen", {"64x64/places/user-home.svg"}},
    {224, "programs, chosen; the programs' options", {"64x64/apps/app-launcher.svg"}},
    {225, "install with logging, chosen; the guard's options", {"64x64/apps/system-software-install.svg"}, {"16x16/actions/media-record.svg", kRed}},
    {226, "store apps, chosen; an app without a picture", {"64x64/apps/org.gnome.Software.svg"}},
    {227, "browser add-ons, chosen", {"64x64/mimetypes/application-x-addon.svg"}},
    {228, "snapshots, chosen; the snapshots' options", {"64x64/devices/camera-photo.svg"}},
    {229, "tools, chosen", {"64x64/apps/applications-utilities.svg"}},
    // ---- main entries in the dark navigation column
    {230, "overview", {"symbolic/actions/go-home-symbolic.svg", kNaviGrey}},
    {231, "programs", {"symbolic/actions/view-app-grid-symbolic.svg", kNaviGrey}},
    {232, "install with logging", {"symbolic/apps/system-software-install-symbolic.svg", kNaviGrey}},
    {233, "store apps", {"symbolic/apps/org.gnome.Software-symbolic.svg", kNaviGrey}},
    {234, "browser add-ons", {"symbolic/mimetypes/application-x-addon-symbolic.svg", kNaviGrey}},
    {235, "snapshots", {"symbolic/devices/camera-photo-symbolic.svg", kNaviGrey}},
    {236, "tools", {"symbolic/categories/preferences-other-symbolic.svg", kNaviGrey}},
};

} // namespace skingen
