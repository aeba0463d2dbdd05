#pragma once
// The update check as the user meets it, and the restart of the program.
#include "app/Fetch.h"

#include <QString>

class QWidget;

namespace ostrel {

enum class UpdateOutcome { LetIn, Ended };

// The automatic check (runs on a worker; its boxes are owned by `owner`).  Probes the network,
// asks when it is down, reads the manifest and asks or forces the update.  Ended means the
// program has been told to end (after starting the updater, or when the user declined).
UpdateOutcome startUpdateCheck(QWidget* owner, const Fetcher& fetch);
// The automatic check once the network is known to be up.
UpdateOutcome checkForUpdateAutomatic(QWidget* owner, const Fetcher& fetch);
// The manual check of the record writer: only informs.
void checkForUpdateManual(QWidget* owner, const Fetcher& fetch = defaultFetcher());

// Writes the restart script into the run folder, starts it detached and ends this process.
// Does nothing when the program file is missing.
void restartProgram();

// The path of the running program file.
QString programPath();

} // namespace ostrel
