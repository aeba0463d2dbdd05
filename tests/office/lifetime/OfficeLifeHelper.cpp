// Stands in for the work-bench in the office lifetime test: the program's office session and the
// program's own way of ending (signals quit the event loop, then the process ends at once as
// main() does).  Prints the office's process id once the office answers, then waits.
//   office_life_helper [exit]      "exit": end when standard input ends (the last window closed)
#include "office/OfficeSession.h"
#include "ui/ProgramLife.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace ostrel;
    QCoreApplication app(argc, argv);
    setUpProgramLife(app);
    OfficeOptions options;
    options.program = "/usr/lib/libreoffice/program/soffice";
    resetOfficeSession(options);
    if (!officeSession().ensureRunning()) {
        std::printf("no office\n");
        return 1;
    }
    std::printf("%d\n", officeSession().officePid());
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0) {
        auto* input = new QSocketNotifier(0, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [&app] {
            char c;
            if (::read(0, &c, 1) <= 0) app.quit();
        });
    }
    const int code = app.exec();
    std::fflush(nullptr);
    std::_Exit(code);
}
