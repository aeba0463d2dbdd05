#pragma once
// The update check as the user meets it, and the restart of the program.
#include "app/Fetch.h"
#include "app/UpdateCheck.h"

#include <QString>

class QWidget;

namespace ostrel {

enum class UpdateOutcome { LetIn, Ended };

// What the update check learns from the network: whether the update server answers the probe and
// the manifest it serves.  Read on a worker; the decision is then taken on the UI thread.
struct UpdateFacts {
    bool reachable = true;
    Manifest manifest;
};
UpdateFacts readUpdateFacts(const Fetcher& fetch, bool probe);
// Asks or forces the update on what was read; owner's boxes.  Ended: the program was told to end.
UpdateOutcome decideUpdate(QWidget* owner, const UpdateFacts& facts);

// The automatic check (runs on a worker; its boxes are owned by `owner`).  Probes the network,
// asks when it is down, reads the manifest and asks or forces the update.  Ended means the
// program has been told to end (after starting the updater, or when the user declined).
UpdateOutcome startUpdateCheck(QWidget* owner, const Fetcher& fetch);
// The automatic check once the network is known to be up.
UpdateOutcome checkForUpdateAutomatic(QWidget* owner, const Fetcher& fetch);
// The manual check of the business windows ("检查更新"): only informs.  The manifest is read on a
// worker while `owner` shows the busy cursor and stays usable; the box comes on the UI thread.
// A second check from the same window replaces the first.
void checkForUpdateManual(QWidget* owner, const Fetcher& fetch = defaultFetcher());
// The box of the manual check for a manifest read.
void showManualUpdate(QWidget* owner, const Manifest& manifest);

// Writes the restart script into the run folder, starts it detached and ends this process.
// Does nothing when the program file is missing.
void restartProgram();

// The path of the running program file.
QString programPath();

} // namespace ostrel
