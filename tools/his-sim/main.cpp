// his-sim: runs the HIS and update server simulator until interrupted.
//   his-sim [--address 127.0.0.1] [--port 8888] [--data <dir>] [--tovk <dir>] [--latency <ms>]
//           [--fault drop|drop-mid-answer|error|garbage|truncated-gbk|stall [--fault-path /chss/...]]
//   his-sim --write-lists <dir>   writes the insurance's lists of the invoice month and ends
#include "HisSimulator.h"
#include "InvoiceMonth.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>

namespace {
// Set only by onSignal; the volatile sig_atomic_t lets the wait loop below see the change.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1", data, tovk;
    std::string faultName, faultPath;
    int port = 8888, latency = 0;
    // An option given without a following value, or an unknown option, falls through to the usage
    // text and exit code 2. For example, "--port" as the last argument exits 2. A non-numeric port
    // or latency reads as 0 through atoi.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) address = argv[++i];
        else if (arg == "--port" && hasValue) port = std::atoi(argv[++i]);
        else if (arg == "--data" && hasValue) data = argv[++i];
        else if (arg == "--tovk" && hasValue) tovk = argv[++i];
        else if (arg == "--latency" && hasValue) latency = std::atoi(argv[++i]);
        else if (arg == "--fault" && hasValue) faultName = argv[++i];
        else if (arg == "--fault-path" && hasValue) faultPath = argv[++i];
        else if (arg == "--write-lists" && hasValue) {
            // Acts as soon as it is reached and ends the program, so no server is started; later
            // arguments are never read.
            const std::string folder = argv[++i];
            if (!ostrel::sim::writeInvoiceMonthLists(folder)) {
                std::fprintf(stderr, "his-sim: cannot write the lists into %s\n", folder.c_str());
                return 1;
            }
            std::printf("his-sim: lists of the invoice month written into %s\n", folder.c_str());
            return 0;
        }
        else {
            std::fprintf(stderr,
                         "usage: his-sim [--address 127.x.y.z] [--port 8888] [--data <dir>] [--tovk <dir>] "
                         "[--latency <ms>] [--fault drop|drop-mid-answer|error|garbage|truncated-gbk|stall "
                         "[--fault-path <prefix>]] | --write-lists <dir>\n");
            return 2;
        }
    }
    // With no --data the folder is empty text.
    ostrel::sim::HisSimulator sim(data);
    if (!tovk.empty()) sim.setExtraFolder(tovk);
    sim.setLatency(latency);
    // The ward is laid out around the local date at start-up, and it does not move if the program
    // runs past midnight.
    sim.setWard(ostrel::sim::sampleWard(ostrel::todayLocal()));
    if (!faultName.empty()) {
        using ostrel::sim::Fault;
        const std::pair<const char*, Fault> names[] = {
            {"drop", Fault::DropConnection}, {"drop-mid-answer", Fault::DropMidAnswer}, {"error", Fault::ErrorStatus},
            {"garbage", Fault::Garbage},     {"truncated-gbk", Fault::TruncatedGbk},   {"stall", Fault::Stall},
        };
        bool known = false;
        // An unknown fault name exits with 2 before anything listens. The fault path may be empty.
        for (const auto& [name, fault] : names)
            if (faultName == name) {
                sim.setFault(fault, faultPath);
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "his-sim: unknown fault %s\n", faultName.c_str());
            return 2;
        }
    }
    // A failed start ends with 1; the message assumes the address was refused for not being
    // loopback.
    if (!sim.start(address, port)) {
        std::fprintf(stderr, "his-sim: cannot listen on %s:%d (loopback addresses only)\n", address.c_str(), port);
        return 1;
    }
    // The handlers are installed only after listening starts. pause() returns after each delivered
    // signal, and the loop then checks g_stop again.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("his-sim: listening on %s\n", sim.base().c_str());
    std::fflush(stdout);
    while (!g_stop) pause();
    // Reached only after SIGINT or SIGTERM has set g_stop.
    sim.stop();
    return 0;
}
