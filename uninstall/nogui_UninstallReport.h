// The programs report: every program of the list as an HTML table, written to a file the
// shell then opens.
#pragma once

#include "nogui_UninstallManager_ZQ5.h"

#include <string>

struct UninstallReportPlaces {
    std::wstring ReportFile;  // the temp folder's "report.html"

    static UninstallReportPlaces Default();
};

// The report's column captions: the tree's columns 0, 1 and 2.
struct TUninstallReportCaptions {
    std::wstring Name, Date, Size;
};
// The HTML report of every row of the list, UTF-8 with byte-order mark.
std::string Uninstall_ReportHtml(const UninstallNodeList& list, const TUninstallReportCaptions& captions);
// Writes the report to the report file (replacing it). False, with the system's error set,
// when it could not be written.
bool Uninstall_WriteReport(const UninstallNodeList& list, const TUninstallReportCaptions& captions,
                           const UninstallReportPlaces& places);
