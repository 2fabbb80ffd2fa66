// The service engine against services of its own that the service control manager really
// starts and stops: a chain of three (the top needs the middle, the middle needs the base),
// each writing its starts and stops into one log so the order can be checked. These tests
// install services: they run only in the prefix kept for them (ZQ_PROGRAM_TESTS) and
// delete what they installed. The protected services' list that the program ships is
// tested everywhere: the engine refuses them before it asks the system anything.
#include "nogui_Services.h"

#include "Backup_Registry.h"
#include "nogui_RatingLists.h"
#include "nogui_ServiceRatings.h"
#include "service_control.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "test_services_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sstream>

using zqtest::TempDir;

namespace {

using zqtest::ServiceTestsEnabled;
constexpr DWORD TEST_TIMEOUT_MS = zqtest::SERVICE_TEST_TIMEOUT_MS;
constexpr wchar_t SERVICES_KEY[] = L"SYSTEM\\CurrentControlSet\\Services";

// Fixture for tests that install real services: each test gets its own temporary folder, a set of
// services named for this process and test, and a manager handle that belongs to that set.
class ServiceEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping before services_ is filled leaves the optional empty, so a run outside the
        // services' prefix installs nothing and has nothing to delete.
        if (!ServiceTestsEnabled()) GTEST_SKIP() << "runs only in the services' own prefix";
        // The prefix joins the process id with a counter that rises on each SetUp, so names differ
        // between tests of one process and between processes running at once; for example, process
        // 1234's third test uses names beginning "ZQ7Test1234_3".
        services_.emplace(L"ZQ7Test" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter_),
                          dir_ / L"services.log");
        // The handle is only borrowed: services_ owns it and closes it when the test ends, so it
        // must not be closed here.
        manager_ = services_->Manager();
        // A null handle means the open failed, and the streamed code is the error that the failed
        // open left behind.
        ASSERT_TRUE(manager_) << ::GetLastError();
    }

    // The test's own services (stopped and deleted when the test ends).
    std::wstring Name(const wchar_t* part) const { return services_->Name(part); }
    void Install(const std::wstring& name, DWORD startType, const std::vector<std::wstring>& dependencies = {},
                 const std::wstring& extra = L"") {
        services_->Install(name, startType, dependencies, extra);
    }
    // Base needs nothing, Middle needs Base, and Top needs Middle; the three start types are
    // applied in that order.
    void InstallChain(DWORD baseStart, DWORD middleStart, DWORD topStart) {
        services_->InstallChain(baseStart, middleStart, topStart);
    }
    // Returns the manager's own state (SERVICE_RUNNING and so on), not the engine's status
    // numbers.
    DWORD State(const std::wstring& name) { return services_->State(name); }
    // Returns the manager's raw start type, or 0xFFFFFFFF when the configuration cannot be read.
    DWORD StartType(const std::wstring& name) { return services_->StartType(name); }
    // Lines such as "start <name>" or "stop <name>", in the order the services wrote them.
    std::vector<std::wstring> Log() const { return services_->Log(); }

    // The backup folder is moved into the test's temporary folder, so the backups that start-type
    // changes make land where the test can find them and are removed with it.
    TServicesEngine MakeEngine() {
        ServicesPlaces places = ServicesPlaces::Default();
        places.BackupFolder = dir_ / L"Backups";
        TServicesEngine engine(places);
        engine.WaitTimeoutMs = TEST_TIMEOUT_MS;
        return engine;
    }

    static inline int counter_ = 0;
    // Declared before services_, so it is destroyed after them: the services are stopped and
    // deleted while the folder holding their log still exists.
    TempDir dir_;
    std::optional<zqtest::TestServices> services_;  // after the folder it logs into
    SC_HANDLE manager_ = nullptr;
};

// READ must list the three test services with their display name, description, image path, status
// and start type, and must leave out every driver the manager knows.
TEST_F(ServiceEngine, ListsServicesButNoDrivers) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DISABLED, SERVICE_AUTO_START);
    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));

    // Base is looked up by its upper-cased name and must still be found, so Find ignores case.
    TTreeData_Dienst* base = engine.Find(Text_Upper(Name(L"Base")));
    TTreeData_Dienst* middle = engine.Find(Name(L"Middle"));
    TTreeData_Dienst* top = engine.Find(Name(L"Top"));
    ASSERT_TRUE(base && middle && top);
    EXPECT_EQ(base->Name, L"Display " + Name(L"Base"));
    EXPECT_EQ(base->Beschreibung, L"Test service " + Name(L"Base"));
    EXPECT_NE(base->ImagePath.find(L"zq_test_service.exe"), std::wstring::npos);
    EXPECT_FALSE(base->ImagePath_Missing);
    // Status 1 is what Dienst_StatusOf gives a stopped service; no service in the chain has been
    // started yet.
    EXPECT_EQ(base->Status, 1);
    // The values 3, 4 and 2 are Dienst_AutostartOf's values for demand, disabled and automatic
    // start, matching the arguments given to InstallChain.
    EXPECT_EQ(base->Autostart, 3);
    EXPECT_EQ(middle->Autostart, 4);
    EXPECT_EQ(top->Autostart, 2);

    // Every driver the manager enumerates is checked for absence from the engine's list, not just
    // a sample.
    const auto drivers = Svc_EnumServices(manager_, SERVICE_DRIVER);
    ASSERT_TRUE(drivers);
    for (const ServiceListEntry& driver : *drivers) EXPECT_EQ(engine.Find(driver.Name), nullptr) << driver.Name.c_str();
}

// Starting Top must start Base, then Middle, then Top; Base and Top were disabled and come back as
// demand start, while Middle keeps its demand start.
TEST_F(ServiceEngine, StartsTheDeepestDependencyFirstAndMakesDisabledOnesManual) {
    // Disabled ones on the way become manual, after a backup of their start values.
    InstallChain(SERVICE_DISABLED, SERVICE_DEMAND_START, SERVICE_DISABLED);
    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    TTreeData_Dienst* top = engine.Find(Name(L"Top"));
    TTreeData_Dienst* base = engine.Find(Name(L"Base"));
    ASSERT_TRUE(top && base);

    const ServiceActionResult started = engine.StartService(*top, work);
    EXPECT_TRUE(started.Found);
    ASSERT_TRUE(started.Ok) << started.ErrorCode;
    // Status 4 means running and Autostart 3 means demand start, so the engine updates the record
    // it was given and also the record of the dependency it enabled.
    EXPECT_EQ(top->Status, 4);
    EXPECT_EQ(base->Status, 4);
    EXPECT_EQ(top->Autostart, 3);
    EXPECT_EQ(base->Autostart, 3);
    for (const wchar_t* part : {L"Base", L"Middle", L"Top"}) {
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_RUNNING)) << part;
        EXPECT_EQ(StartType(Name(part)), static_cast<DWORD>(SERVICE_DEMAND_START)) << part;
    }
    // The log shows the order in which the services actually ran their start code.
    EXPECT_EQ(Log(), (std::vector<std::wstring>{L"start " + Name(L"Base"), L"start " + Name(L"Middle"),
                                                 L"start " + Name(L"Top")}));

    // A second start of a running service asks nothing of the manager.
    EXPECT_TRUE(engine.StartService(*top, work).Ok);
    // Still three lines: the second start made no service run its start code again.
    EXPECT_EQ(Log().size(), 3u);

    // The backup holds the disabled start type of both.
    ASSERT_FALSE(engine.backupfile().empty());
    // Importing the backup writes the saved Start values back, so both services return to 4
    // (disabled) even while they keep running; the import must report 0.
    ASSERT_EQ(Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + engine.backupfile() + L"\"",
                              L"", SW_HIDE, 60000),
              0);
    // Only Base and Top were disabled before the start, so only their Start values are checked.
    for (const wchar_t* part : {L"Base", L"Top"})
        EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, std::wstring(SERVICES_KEY) + L"\\" + Name(part), L"Start"), 4)
            << part;
}

// Stopping Base must first stop the services that need it: Top, then Middle, then Base.
TEST_F(ServiceEngine, StopsTheDeepestDependantFirst) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DEMAND_START);
    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    TTreeData_Dienst* top = engine.Find(Name(L"Top"));
    TTreeData_Dienst* base = engine.Find(Name(L"Base"));
    ASSERT_TRUE(top && base);
    // This start writes three lines, so the stop lines are expected from index 3 on.
    ASSERT_TRUE(engine.StartService(*top, work).Ok);

    const ServiceActionResult stopped = engine.StopService(*base, work);
    EXPECT_TRUE(stopped.Found);
    ASSERT_TRUE(stopped.Ok) << stopped.ErrorCode;
    EXPECT_EQ(base->Status, 1);
    // Top's record is updated too, although only Base was asked to stop.
    EXPECT_EQ(top->Status, 1);
    for (const wchar_t* part : {L"Base", L"Middle", L"Top"})
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_STOPPED)) << part;
    const std::vector<std::wstring> log = Log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(std::vector<std::wstring>(log.begin() + 3, log.end()),
              (std::vector<std::wstring>{L"stop " + Name(L"Top"), L"stop " + Name(L"Middle"),
                                         L"stop " + Name(L"Base")}));
    // Stopping a stopped service asks nothing of the manager.
    EXPECT_TRUE(engine.StopService(*base, work).Ok);
    // Still six lines: the second stop made no service run its stop code.
    EXPECT_EQ(Log().size(), 6u);
}

// Both collectors list the nearest service first, and the engine's display-name forms must give
// the same order.
TEST_F(ServiceEngine, DependencyListsInActingOrder) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DEMAND_START);
    // Acting from the last entry to the first: the deepest first.
    EXPECT_EQ(Svc_CollectDependencies(manager_, Name(L"Top")),
              (std::vector<std::wstring>{Name(L"Middle"), Name(L"Base")}));
    EXPECT_EQ(Svc_CollectDependents(manager_, Name(L"Base")),
              (std::vector<std::wstring>{Name(L"Middle"), Name(L"Top")}));
    // This engine never ran READ and still returns the lists.
    TServicesEngine engine = MakeEngine();
    EXPECT_EQ(engine.DependencyDisplayNames(Name(L"Top")),
              (std::vector<std::wstring>{L"Display " + Name(L"Middle"), L"Display " + Name(L"Base")}));
    // Nothing needs Top, so its list of dependants is empty.
    EXPECT_TRUE(engine.DependentDisplayNames(Name(L"Top")).empty());
}

// One engine makes a single backup before its first start-type change and reuses it for later
// changes; a second engine makes a backup of its own.
TEST_F(ServiceEngine, StartTypeChangesGoIntoOneBackupOfTheVisit) {
    Install(Name(L"Base"), SERVICE_DEMAND_START);
    const std::wstring key = std::wstring(SERVICES_KEY) + L"\\" + Name(L"Base");
    const int32_t startBefore = Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, L"Start");
    ASSERT_EQ(startBefore, 3);
    // The value is absent at the start, so restoring the first backup must make it absent again.
    ASSERT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, key, L"DelayedAutostart"));

    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    TTreeData_Dienst* base = engine.Find(Name(L"Base"));
    ASSERT_NE(base, nullptr);

    ASSERT_EQ(engine.ChangeAutoStartType(*base, 4), StartTypeChange::Changed);
    EXPECT_EQ(base->Autostart, 4);
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_DISABLED));
    const std::wstring firstFile = engine.backupfile();
    ASSERT_FALSE(firstFile.empty());

    // In Dienst_AutostartOf, 99 stands for automatic start with the delayed flag, so the manager's
    // start type becomes SERVICE_AUTO_START.
    ASSERT_EQ(engine.ChangeAutoStartType(*base, 99), StartTypeChange::Changed);
    // The same file means the second change did not make a new backup.
    EXPECT_EQ(engine.backupfile(), firstFile);
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_AUTO_START));
    // Reading again shows that 99 comes back from the system's values, not only from the record
    // the change updated.
    ASSERT_TRUE(engine.READ(work));
    base = engine.Find(Name(L"Base"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Autostart, 99);

    // A new visit makes a new backup.
    TServicesEngine nextVisit = MakeEngine();
    // The record comes from the first engine's list; changing it to plain automatic start writes
    // DelayedAutostart as 0 rather than deleting the value.
    ASSERT_EQ(nextVisit.ChangeAutoStartType(*base, 2), StartTypeChange::Changed);
    EXPECT_NE(nextVisit.backupfile(), firstFile);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, L"DelayedAutostart"), 0);

    // The first visit's backup gives back the values before its first change.
    ASSERT_EQ(Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + firstFile + L"\"", L"",
                              SW_HIDE, 60000),
              0);
    // The first backup holds the state before any change, so the import restores Start to 3 and
    // removes DelayedAutostart, which the second engine had written as 0.
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, L"Start"), startBefore);
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, key, L"DelayedAutostart"));
    // The backup's info file names the module that made it in its [Backup] section; this engine's
    // backups must say "SM".
    wchar_t module[16] = {};
    ::GetPrivateProfileStringW(L"Backup", L"Modul", L"", module, 16, Backup_InfoFileName(firstFile).c_str());
    EXPECT_STREQ(module, L"SM");
}

// A record built by hand, without READ, whose backup cannot be made: the change must be refused as
// BackupFailed, and the manager's start type must stay as it was.
TEST_F(ServiceEngine, NoBackupNoStartTypeChange) {
    Install(Name(L"Base"), SERVICE_DEMAND_START);
    TServicesEngine engine = MakeEngine();
    // A plain file where the backup folder's parent would have to be makes creating that folder
    // impossible.
    ASSERT_TRUE(zqtest::write_file(dir_ / L"blocked", "x"));
    engine.Places.BackupFolder = dir_ / L"blocked\\Backups";
    TTreeData_Dienst data;
    data.RegName = Name(L"Base");
    EXPECT_EQ(engine.ChangeAutoStartType(data, 4), StartTypeChange::BackupFailed);
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_DEMAND_START));
}

// Whether it ends after reporting its start or stops before the manager saw it start
// (which the manager reports as a time-out), it started and ended: no error code.
TEST_F(ServiceEngine, AServiceThatEndsAtOnceFailsWithoutAnErrorCode) {
    // Each variant is passed to the test service as an extra command-line argument, such as "
    // --end-at-once".
    for (const wchar_t* how : {L"end-at-once", L"stop-at-once"}) {
        // Marks which variant a failed expectation belongs to.
        SCOPED_TRACE(testing::PrintToString(std::wstring(how)));
        // Each variant gets its own service name, so the second install does not clash with the
        // first.
        const std::wstring name = Name((std::wstring(L"Quick-") + how).c_str());
        Install(name, SERVICE_DEMAND_START, {}, std::wstring(L" --") + how);
        TServicesEngine engine = MakeEngine();
        WorkContext work = WorkContext::Unattended();
        TTreeData_Dienst data;
        data.RegName = name;
        // The hand-made record says stopped, as READ would for a service that was never started.
        data.Status = 1;
        const ServiceActionResult result = engine.StartService(data, work);
        EXPECT_TRUE(result.Found);
        EXPECT_FALSE(result.Ok);
        // Ok is false but ErrorCode is 0: the service did start and then ended, which is not a
        // system error.
        EXPECT_EQ(result.ErrorCode, 0u);
        // The record stays stopped after the failed start.
        EXPECT_EQ(data.Status, 1);
    }
}

// A name that was never installed: start, stop and start-type change all report it as not found,
// and no backup is made.
TEST_F(ServiceEngine, AMissingServiceIsLeftAlone) {
    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    TTreeData_Dienst data;
    data.RegName = Name(L"Gone");
    EXPECT_FALSE(engine.StartService(data, work).Found);
    EXPECT_FALSE(engine.StopService(data, work).Found);
    EXPECT_EQ(engine.ChangeAutoStartType(data, 3), StartTypeChange::NotFound);
    EXPECT_TRUE(engine.backupfile().empty());
}

// A service deleted after the list was read: start, stop and start type do nothing and
// make no backup.
TEST_F(ServiceEngine, AServiceDeletedAfterTheListWasReadIsLeftAlone) {
    // The service is installed as disabled, so READ records it as 4 and a later change to 3 would
    // have something to do.
    const std::wstring name = Name(L"Gone2");
    Install(name, SERVICE_DISABLED);
    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    TTreeData_Dienst* data = engine.Find(name);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Autostart, 4);
    {
        // The block closes the handle at once, because the manager only removes a service marked
        // for deletion after every handle to it is closed.
        const zq::unique_schandle service(Svc_Open(manager_, name, DELETE));
        ASSERT_TRUE(service);
        ASSERT_TRUE(::DeleteService(service.get())) << ::GetLastError();
    }

    // MayControl also reports the service as not found once it is gone.
    EXPECT_FALSE(engine.MayControl(name, SERVICE_START).Found);
    EXPECT_FALSE(engine.StartService(*data, work).Found);
    EXPECT_FALSE(engine.StopService(*data, work).Found);
    EXPECT_EQ(engine.ChangeAutoStartType(*data, 3), StartTypeChange::NotFound);
    EXPECT_TRUE(engine.backupfile().empty());
    // The failed actions leave the record's start type and status as READ set them.
    EXPECT_EQ(data->Autostart, 4);
    EXPECT_EQ(data->Status, 1);
    // For a service that no longer exists, the dependency list comes back empty rather than
    // failing.
    EXPECT_TRUE(engine.DependencyDisplayNames(name).empty());
    EXPECT_TRUE(Log().empty());
}

// Two services that need each other: the lists end, each names the other once, and a start
// comes back with an answer within its time instead of walking the circle.
TEST_F(ServiceEngine, ADependencyCycleEnds) {
    // A and B are made to need each other; every walk over dependencies must stop at a service it
    // has already seen.
    const std::wstring a = Name(L"CycleA"), b = Name(L"CycleB");
    Install(a, SERVICE_DEMAND_START);
    Install(b, SERVICE_DEMAND_START, {a});
    {
        // Only once both exist can the first be made to need the second.
        const zq::unique_schandle service(Svc_Open(manager_, a, SERVICE_CHANGE_CONFIG));
        ASSERT_TRUE(service);
        // A dependency list is a double-null-terminated multi-string: B's name, one NUL, then the
        // final NUL.
        const std::wstring list = b + L'\0' + L'\0';
        const wchar_t* deps = list.c_str();
        // SERVICE_NO_CHANGE and null arguments keep every other setting, so only A's dependency
        // list is replaced.
        ASSERT_TRUE(::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                           nullptr, nullptr, nullptr, deps, nullptr, nullptr, nullptr))
            << ::GetLastError();
    }
    EXPECT_EQ(Svc_CollectDependencies(manager_, a), std::vector<std::wstring>{b});
    EXPECT_EQ(Svc_CollectDependencies(manager_, b), std::vector<std::wstring>{a});
    EXPECT_EQ(Svc_CollectDependents(manager_, a), std::vector<std::wstring>{b});
    EXPECT_EQ(Svc_CollectDependents(manager_, b), std::vector<std::wstring>{a});

    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    // The list of services that a start of A also starts names B exactly once.
    EXPECT_EQ(engine.ServicesStartedWith(a), std::vector<std::wstring>{b});
    EXPECT_EQ(engine.DependencyDisplayNames(a), std::vector<std::wstring>{L"Display " + b});
    TTreeData_Dienst* data = engine.Find(a);
    ASSERT_NE(data, nullptr);
    const ULONGLONG t0 = ::GetTickCount64();
    const ServiceActionResult started = engine.StartService(*data, work);
    EXPECT_TRUE(started.Found);
    // Whatever the manager makes of the circle, the start ends in the time of two starts.
    EXPECT_LT(::GetTickCount64() - t0, 2ull * TEST_TIMEOUT_MS + 5000);
    // The manager may accept or refuse the circular start, so the record is checked only after a
    // success.
    if (started.Ok) {
        EXPECT_EQ(data->Status, 4);
    }
    const ServiceActionResult stopped = engine.StopService(*data, work);
    EXPECT_TRUE(stopped.Found);
    // The stop must succeed in either case and leave both services stopped.
    EXPECT_TRUE(stopped.Ok);
    EXPECT_EQ(State(a), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(State(b), static_cast<DWORD>(SERVICE_STOPPED));
}

// A service the user may not control. Wine's manager grants every right, so the refusal
// is the answer a Windows manager gives (access denied), put in where the engine opens the
// service: nothing is started or changed, the services it needs included, and no backup.
TEST_F(ServiceEngine, AServiceTheUserMayNotControlIsLeftAsItIs) {
    // Top is disabled, so starting it would also need a start-type change, which must not happen
    // either.
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DISABLED);
    TServicesEngine engine = MakeEngine();
    // Every open the engine makes for an action now fails with access denied, while READ still
    // succeeds.
    engine.OpenForAction = [](SC_HANDLE, const std::wstring&, DWORD) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return zq::unique_schandle();
    };
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    TTreeData_Dienst* top = engine.Find(Name(L"Top"));
    ASSERT_NE(top, nullptr);
    // The service is found but may not be controlled, and the result carries the open's error
    // code.
    const ServiceActionResult may = engine.MayControl(top->RegName, SERVICE_START);
    EXPECT_TRUE(may.Found);
    EXPECT_FALSE(may.Ok);
    EXPECT_EQ(may.ErrorCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    const ServiceActionResult started = engine.StartService(*top, work);
    EXPECT_TRUE(started.Found);
    EXPECT_FALSE(started.Ok);
    EXPECT_EQ(started.ErrorCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    DWORD error = 0;
    // The optional third argument receives the system error of the failed change.
    EXPECT_EQ(engine.ChangeAutoStartType(*top, 3, &error), StartTypeChange::Failed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Base already stands stopped, yet the result is the refused open rather than a success.
    const ServiceActionResult stopped = engine.StopService(*engine.Find(Name(L"Base")), work);
    EXPECT_FALSE(stopped.Ok);
    EXPECT_EQ(stopped.ErrorCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    for (const wchar_t* part : {L"Base", L"Middle", L"Top"})
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_STOPPED)) << testing::PrintToString(std::wstring(part));
    EXPECT_EQ(StartType(Name(L"Top")), static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(top->Autostart, 4);
    EXPECT_EQ(top->Status, 1);
    // No change was made, so no backup exists.
    EXPECT_TRUE(engine.backupfile().empty());
    EXPECT_TRUE(Log().empty());
}

// Stopping a service is refused while a running protected service needs it, and allowed once that
// service stands stopped.
TEST_F(ServiceEngine, AServiceThatAProtectedOneNeedsKeepsRunning) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DISABLED);
    TServicesEngine engine = MakeEngine();
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(engine.READ(work));
    TTreeData_Dienst* middle = engine.Find(Name(L"Middle"));
    TTreeData_Dienst* base = engine.Find(Name(L"Base"));
    TTreeData_Dienst* top = engine.Find(Name(L"Top"));
    ASSERT_TRUE(middle && base && top);
    // Starting Middle also starts Base, giving two log lines; Top stays stopped.
    ASSERT_TRUE(engine.StartService(*middle, work).Ok);
    // The list is set only after the start so that the start could run; the names are given
    // upper-cased.
    engine.ProtectedNames = {Text_Upper(Name(L"Middle")), Text_Upper(Name(L"Top"))};
    ASSERT_EQ(Log().size(), 2u);

    // The protected ones themselves, and the base while the middle runs.
    const ServiceActionResult refused[] = {engine.StopService(*middle, work), engine.StopService(*base, work),
                                           engine.StartService(*top, work)};
    for (const ServiceActionResult& r : refused) {
        EXPECT_TRUE(r.Protected);
        EXPECT_TRUE(r.Found);
        EXPECT_FALSE(r.Ok);
    }
    EXPECT_EQ(engine.ChangeAutoStartType(*top, 3), StartTypeChange::Protected);
    EXPECT_EQ(State(Name(L"Base")), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(Name(L"Middle")), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(State(Name(L"Top")), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(StartType(Name(L"Top")), static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_TRUE(engine.backupfile().empty());

    // A protected service that stands stopped keeps nothing running.
    ASSERT_TRUE(Svc_StopAndWait(Name(L"Middle"), TEST_TIMEOUT_MS, work));
    const ServiceActionResult stopped = engine.StopService(*base, work);
    EXPECT_FALSE(stopped.Protected);
    EXPECT_TRUE(stopped.Ok) << stopped.ErrorCode;
    EXPECT_EQ(State(Name(L"Base")), static_cast<DWORD>(SERVICE_STOPPED));
}

// The build's program folder as a Windows path.
std::wstring ProgramFolderOfTheBuild() {
    const char* out = std::getenv("ZQ_OUT_DIR");
    if (!out || !*out) return {};
    std::wstring folder;
    // Each byte becomes one wide character, and each forward slash a backslash.
    for (const char* p = out; *p; ++p) folder.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    // A path starting with a backslash gets a drive letter; for example, "/home/b/out" becomes
    // "Z:\home\b\out".
    return folder[0] == L'\\' ? L"Z:" + folder : folder;
}

// The list the program ships must name exactly the essential services, and the engine must refuse
// every one of them before opening anything or making a backup.
TEST(ShippedProtectedServices, HoldWhatWindowsNeedsAndTheEngineTouchesNoneOfThem) {
    const std::wstring shipped = ProgramFolderOfTheBuild() + L"\\data\\Services-fixed.ini";
    ASSERT_TRUE(File_Exists(shipped)) << testing::PrintToString(shipped);
    TempDir dir;
    // The copy lets TServiceRatings read the shipped file from a folder this test owns; FALSE
    // allows overwriting.
    ASSERT_TRUE(::CopyFileW(shipped.c_str(), (dir / L"Services-fixed.ini").c_str(), FALSE)) << ::GetLastError();
    TServiceRatings lists(dir.path());

    // Its comment lines are taken whole like every line, and match no service.
    const std::wstring essential[] = {L"RpcSs", L"RpcEptMapper", L"DcomLaunch", L"EventLog", L"PlugPlay", L"Power",
                                      L"SamSs", L"LSM", L"BrokerInfrastructure", L"ProfSvc", L"gpsvc"};
    std::set<std::wstring> names;
    // Lines starting with ";" are dropped here; the rest must equal the essential names,
    // upper-cased.
    for (const std::wstring& name : lists.LoadProtected())
        if (name[0] != L';') names.insert(name);
    std::set<std::wstring> expected;
    for (const std::wstring& name : essential) expected.insert(Text_Upper(name));
    EXPECT_EQ(names, expected);

    ServicesPlaces places = ServicesPlaces::Default();
    places.BackupFolder = dir / L"Backups";
    TServicesEngine engine(places);
    engine.ProtectedNames = lists.LoadProtected();
    // Nothing may reach the system: had the engine asked, this would have refused it anyway.
    int asked = 0;
    engine.OpenForAction = [&asked](SC_HANDLE, const std::wstring&, DWORD) {
        ++asked;
        ::SetLastError(ERROR_ACCESS_DENIED);
        return zq::unique_schandle();
    };
    WorkContext work = WorkContext::Unattended();
    for (const std::wstring& name : essential) {
        SCOPED_TRACE(testing::PrintToString(name));
        // As a caller that did not mark the record would hand it over, in another case.
        TTreeData_Dienst data;
        // A running, automatically started record in lower case: the stop and every start-type
        // change would have work to do if they were not refused, and the case must not matter.
        data.RegName = Text_Lower(name);
        data.Status = 4;
        data.Autostart = 2;
        EXPECT_TRUE(engine.IsProtected(data.RegName));
        for (const ServiceActionResult& r : {engine.StopService(data, work), engine.StartService(data, work)}) {
            EXPECT_TRUE(r.Protected);
            EXPECT_FALSE(r.Ok);
        }
        // Disabled, demand and delayed automatic start are all refused alike.
        for (int32_t changeTo : {4, 3, 99}) EXPECT_EQ(engine.ChangeAutoStartType(data, changeTo), StartTypeChange::Protected);
        EXPECT_EQ(data.Status, 4);
        EXPECT_EQ(data.Autostart, 2);
    }
    // A count of zero shows that every refusal came before any open.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(engine.backupfile().empty());
    // The backup folder was never created, so the refusals also came before the backup step.
    EXPECT_FALSE(Folder_Exists(dir / L"Backups"));
}

TEST(ServiceRows, StatusStartTypeAndMissingProgram) {
    EXPECT_EQ(Dienst_StatusOf(SERVICE_RUNNING), 4);
    EXPECT_EQ(Dienst_StatusOf(SERVICE_START_PENDING), 4);
    EXPECT_EQ(Dienst_StatusOf(SERVICE_STOPPED), 1);
    EXPECT_EQ(Dienst_StatusOf(SERVICE_STOP_PENDING), 1);
    // A paused service counts as neither running nor stopped.
    EXPECT_EQ(Dienst_StatusOf(SERVICE_PAUSED), 0);
    struct Case {
        DWORD type;
        bool delayed, vista;
        int32_t expected;
    } cases[] = {
        {SERVICE_AUTO_START, false, true, 2}, {SERVICE_AUTO_START, true, true, 99}, {SERVICE_AUTO_START, true, false, 2},
        {SERVICE_DEMAND_START, true, true, 3}, {SERVICE_DISABLED, false, true, 4}, {SERVICE_BOOT_START, false, true, 0},
        {SERVICE_SYSTEM_START, false, true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Dienst_AutostartOf(c.type, c.delayed, c.vista), c.expected);

    TempDir dir;
    // A file that exists, for the quoted-path check.
    ASSERT_TRUE(zqtest::write_file(dir / L"there.exe", "MZ"));
    EXPECT_FALSE(Dienst_ImagePathMissing(L"\"" + (dir / L"there.exe") + L"\" -service"));
    EXPECT_TRUE(Dienst_ImagePathMissing(L"\"" + (dir / L"gone.exe") + L"\" -service"));
    EXPECT_FALSE(Dienst_ImagePathMissing(dir / L"gone.exe"));  // unquoted paths are not tested
    // A quoted path to a missing svchost.exe is not reported as missing.
    EXPECT_FALSE(Dienst_ImagePathMissing(L"\"" + (dir / L"svchost.exe") + L"\" -k x"));
    // A quoted path to a missing .dll is not reported as missing either.
    EXPECT_FALSE(Dienst_ImagePathMissing(L"\"" + (dir / L"gone.dll") + L"\""));
}

} // namespace
