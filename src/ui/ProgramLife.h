#pragma once
// What both programs do right after creating their application object:
// - numbers are read and written in C notation (a point before the decimals) whatever the
//   user's locale, as data.ini, the HIS and the tables expect (Qt sets the locale from the
//   environment when it starts);
// - SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, a closed terminal or ended session) end the event
//   loop as closing the last window does, so the program ends through its normal way out.
class QCoreApplication;

namespace ostrel {

void setUpProgramLife(QCoreApplication& app);

} // namespace ostrel
