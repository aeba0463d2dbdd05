// Parse and cut the rows of a large HIS answer (20,000 rows, about 5 MB) with ScriptObject, the way
// every list window does (cut, parse, count, each row as JSON text), against nlohmann::json
// parsing the strict-JSON form of the same rows and dumping each row.  Prints the time ratio.
#include "his/BusinessRequest.h"
#include "his/ScriptObject.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 20000;

std::string row(int i, bool strict)
{
    auto name = [&](const char* n) { return strict ? std::string("\"") + n + "\"" : std::string(n); };
    std::string r = "{";
    r += name("PATIENTNO") + ":\"" + std::to_string(1000000000 + i) + "\",";
    r += name("PATIENTNAME") + ":\"王小明" + std::to_string(i % 97) + "\",";
    r += name("SEXCODE") + ":\"" + std::to_string(1 + i % 2) + "\",";
    r += name("AGE") + ":\"" + std::to_string(i % 90) + "岁\",";
    r += name("BEDNO") + ":\"" + std::to_string(i % 60) + "\",";
    r += name("PAYKINDCODE") + ":\"002\",";
    r += name("PAYKINDNAME") + ":\"新农合\",";
    r += name("CLINICDIAGNOSE") + ":\"急性支气管炎伴发热，待查\",";
    r += name("TOTCOST") + ":" + std::to_string(1000 + i % 5000) + "." + std::to_string(i % 100) + ",";
    r += name("INDATE") + ":" + std::to_string(1527811200000LL + i * 60000LL) + ",";
    r += name("OUT_DATE") + ":null,";
    r += name("INDOCCODE") + ":\"012\",";
    r += name("REMARK") + ":\"\\\"备注\\\"\\t" + std::to_string(i) + "\"";
    return r + "}";
}

struct Fixture {
    std::string answer;   // the HIS form: unquoted names, rows last
    std::string strict;   // the same rows as strict JSON
    Fixture()
    {
        answer = R"({header:{"code":0,"message":{"title":"","detail":""}},body:{parameters:{},dataStores:{"dsRegister":{name:"dsRegister",rowSet:{primary:[)";
        strict = R"({"primary":[)";
        for (int i = 0; i < kRows; ++i) {
            if (i) {
                answer += ',';
                strict += ',';
            }
            answer += row(i, false);
            strict += row(i, true);
        }
        answer += "]}}}}}";
        strict += "]}";
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

std::vector<std::string> withScriptObject(const std::string& answer)
{
    return ostrel::rowTexts(ostrel::rowsLast(answer));
}

std::vector<std::string> withNlohmann(const std::string& strict)
{
    std::vector<std::string> rows;
    const nlohmann::json doc = nlohmann::json::parse(strict);
    const auto& primary = doc.at("primary");
    rows.reserve(primary.size());
    for (const auto& r : primary) rows.push_back(r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return rows;
}

void BM_ScriptObjectRows(benchmark::State& state)
{
    const auto& f = fixture();
    for (auto _ : state) {
        auto rows = withScriptObject(f.answer);
        if (rows.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.answer.size()));
}

void BM_NlohmannRows(benchmark::State& state)
{
    const auto& f = fixture();
    for (auto _ : state) {
        auto rows = withNlohmann(f.strict);
        if (rows.size() != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.strict.size()));
}

BENCHMARK(BM_ScriptObjectRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannRows)->Unit(benchmark::kMillisecond);

// Best of a few runs of each (processor time, so that other load on the machine counts less), in
// the same process, as the ratio baseline / ScriptObject.
void printRatio()
{
    const auto& f = fixture();
    auto best = [](auto&& job) {
        double bestMs = 1e300;
        for (int i = 0; i < 5; ++i) {
            const std::clock_t t0 = std::clock();
            job();
            const std::clock_t t1 = std::clock();
            bestMs = std::min(bestMs, 1000.0 * static_cast<double>(t1 - t0) / CLOCKS_PER_SEC);
        }
        return bestMs;
    };
    const double ours = best([&] { benchmark::DoNotOptimize(withScriptObject(f.answer)); });
    const double theirs = best([&] { benchmark::DoNotOptimize(withNlohmann(f.strict)); });
    std::printf("HIS answer: %zu bytes, %d rows; ScriptObject %.1f ms, nlohmann::json %.1f ms; ratio %.2f (target >= 1)\n",
                f.answer.size(), kRows, ours, theirs, theirs / ours);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio();
    return 0;
}
