// What the drive, registry and internet cleaners have in common: a search that fills the
// engine's records from the options it was given, a deletion of the checked records, and a
// report of what the last runs did. Progress leaves an engine only through the work's
// progress sink, so a page follows every cleaner the same way.
#pragma once

#include <cstdint>

class WorkContext;

// What the last search and deletion did: the records found, those deleted, and those that
// were checked for deletion but are still there.
struct TCleanerReport {
    uint64_t Found = 0;
    uint64_t Deleted = 0;
    uint64_t Failed = 0;
};

class TCleanerEngine {
public:
    virtual ~TCleanerEngine() = default;

    // The progress steps a search with the current options reports in all (at least 1).
    virtual int SearchSteps() const = 0;
    // Clears the records and fills them anew. Reports (done, SearchSteps()) with the text of
    // the part it starts as the item; the last report has done == total.
    virtual void Search(WorkContext& work) = 0;
    // Deletes the checked records the page shows. Reports (done, total) after each record.
    virtual void Delete(WorkContext& work) = 0;
    virtual TCleanerReport Report() const = 0;

protected:
    TCleanerEngine() = default;
    TCleanerEngine(const TCleanerEngine&) = default;
    TCleanerEngine& operator=(const TCleanerEngine&) = default;
};
