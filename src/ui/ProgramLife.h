#pragma once
// What both programs do right after creating their application object:
// - numbers are read and written in C notation (a point before the decimals) whatever the
//   user's locale, as data.ini, the HIS and the tables expect (Qt sets the locale from the
//   environment when it starts);
// - SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, a closed terminal or ended session) end the program.
//   By default they end the event loop as closing the last window does.  With `endAtOnce` the
//   session is taken to be ending: the steps given to atSessionEnd run on the UI thread (whatever
//   window or box is open, nothing is asked) and the process ends; it ends within two seconds even
//   when the UI thread is stuck or a step hangs.
#include <functional>

class QCoreApplication;
class QObject;

namespace ostrel {

void setUpProgramLife(QCoreApplication& app, bool endAtOnce = false);

// A step for the end of the session.  With an owner (a window saving its draft) the step goes when
// the owner goes, and owners' steps run before the steps without one (ending the office, the log
// line), each group in the order given.
void atSessionEnd(QObject* owner, std::function<void()> step);

// The longest the steps may take before the process ends anyway.
inline constexpr int kSessionEndLimitMs = 1800;

} // namespace ostrel
