// The nurse station's in-ward query: 100 inpatients, two HIS requests each, 50 ms per answer.
// Runs the same query with one request in flight and with eight, checks that both give the same
// rows, and prints both times and their ratio.
// Measure an optimised build (a sanitizer build spends most of its time in its allocator):
//   cmake --preset release && cmake --build build/release --target bench_stats_ward
//   build/release/bench/stats/bench_stats_ward [inpatients] [latency ms] [window]
#include "HisSimulator.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "his/HisLogin.h"
#include "stats/OrderExecution.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

std::vector<sim::WardPatient> ward(int count, const DateTime& day)
{
    std::vector<sim::WardPatient> out;
    for (int i = 0; i < count; ++i) {
        sim::WardPatient p;
        char number[16];
        std::snprintf(number, sizeof number, "%010d", 30000 + i);
        p.patientNo = number;
        p.admissionId = "ZYB" + std::to_string(30000 + i);
        p.name = "病人" + std::to_string(i);
        p.sexCode = i % 2 ? "1" : "2";
        p.age = std::to_string(20 + i % 60) + "岁";
        p.bed = std::to_string(i + 1);
        p.deptCode = i % 2 ? "0101" : "0102";
        p.diagnose = "肺炎";
        p.admitted = addDays(day, -(i % 12) + 1);   // some after the day
        p.admitted.hour = 8 + i % 10;
        if (i % 3 != 0) p.billedDays.push_back(day);
        out.push_back(p);
    }
    return out;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv)
{
    const int inpatients = argc > 1 ? std::atoi(argv[1]) : 100;
    const int latency = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::size_t window = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 8;

    // A run folder and a copy of the fixture without its own inpatients, so the ward is exactly ours.
    const fs::path root = fs::temp_directory_path() / ("ostrel-ward-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "data" / "tovk");
    setRunFolder(root.string());
    {
        std::ifstream in(fs::path(sim::HisSimulator::defaultDataDir()) / "his.json");
        nlohmann::json data = nlohmann::json::parse(in);
        data["views"]["ncm.ipr.V_PATIENTINFOBED"] = nlohmann::json::array();
        std::ofstream(root / "data" / "his.json") << data.dump();
    }
    const DateTime day{2026, 3, 10};
    sim::HisSimulator his((root / "data").string());
    his.setWard(ward(inpatients, day));
    if (!his.startOnFreeAddress()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    writeSetting(setting::HisHost, his.address());
    HisSession& session = appState().his;
    if (!networkLogin(session, "doctor01", "his-pass-01").ok) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    readOrganisationCode(session);
    his.setLatency(latency);

    const std::vector<std::string> rows = inWardRows(requestInWardAnswer(session, readDepartmentCodes(session)));
    const ExecutedTest executed = [&](const std::string& number, std::stop_token stop) {
        return ordersExecuted(session, number, day, stop);
    };
    auto run = [&](std::size_t inFlight, std::vector<WardRow>& out) {
        const auto start = std::chrono::steady_clock::now();
        queryWard(rows, day, FilterAll, inFlight, {}, executed, [&](WardRow row) { out.push_back(std::move(row)); });
        return seconds(std::chrono::steady_clock::now() - start);
    };
    std::vector<WardRow> one, many;
    const double serial = run(1, one);
    const double parallel = run(window, many);
    his.stop();
    fs::remove_all(root);

    int executedCount = 0;
    for (const WardRow& r : one) executedCount += r.state == kExecuted;
    std::printf("in-ward query: %zu inpatients (%d executed), %d ms per answer\n", rows.size(), executedCount, latency);
    std::printf("  1 in flight: %.3f s\n", serial);
    std::printf("  %zu in flight: %.3f s\n", window, parallel);
    std::printf("  ratio: %.2fx\n", parallel > 0 ? serial / parallel : 0.0);
    if (one != many || one.size() != static_cast<std::size_t>(inpatients)) {
        std::printf("  rows differ (%zu against %zu)\n", one.size(), many.size());
        return 1;
    }
    std::printf("  rows identical: %zu\n", one.size());
    return 0;
}
