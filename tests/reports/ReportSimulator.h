#pragma once
// The HIS simulator on a loopback address of the test's own, with doctor01 logged in: the month of
// invoices is served from serials 30001 (inpatient) and 60001 (outpatient).
#include "HisSimulator.h"
#include "InvoiceMonth.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"

#include <memory>

namespace ostrel::test {

// Null when the simulator cannot start or the login fails.  Call with the run folder set.
inline std::unique_ptr<sim::HisSimulator> startReportSimulator(HisSession& session = appState().his)
{
    auto his = std::make_unique<sim::HisSimulator>();
    if (!his->startOnFreeAddress()) return nullptr;
    writeSetting(setting::HisHost, his->address());
    if (!networkLogin(session, "doctor01", "his-pass-01").ok) return nullptr;
    his->clearLog();
    return his;
}

// The pay kind the simulator gives an inpatient serial of the month ("" when it has none).
inline std::string monthPayKind(std::int64_t serial)
{
    const auto stores = sim::invoiceMonthStores("REQ-ZB-Q-011-01", "INV" + std::to_string(serial));
    if (!stores || (*stores)["dsPayKind"].empty()) return {};
    return (*stores)["dsPayKind"][0].value("PAYKINDNAME", "");
}

} // namespace ostrel::test
