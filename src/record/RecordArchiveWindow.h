#pragma once
// "病历档案" (a form): the records kept by every "写病历", found by name, inpatient number or days
// written, newest first; the chosen one's PDF shown in the program's own viewer, printed again on the
// chosen printer through the office, or copied elsewhere.  A record whose files changed since they
// were written is shown so and is never opened, printed or copied.  Reading the archive, checking
// the files and printing run on workers.  A record on the shared database is listed from its row
// alone; its files are fetched and checked when it is used, and what is used is exactly what was
// checked.
#include "core/RecordArchive.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class RecordArchiveWindow;
}

namespace ostrel {

class ArchiveSlot;

class RecordArchiveWindow : public QDialog {
    Q_OBJECT
public:
    // With no parent it stands for the main window, which it shows again when it goes.  Without
    // `archive`, the installation's archive is opened on the first search's worker.
    explicit RecordArchiveWindow(const Workbench& services, QWidget* parent = nullptr,
                                 std::shared_ptr<RecordArchive> archive = {});
    ~RecordArchiveWindow() override;

    // At most this many records are listed, newest first.
    static constexpr std::size_t kListed = 1000;

    void search();
    void openPdf();
    void printAgain();
    void exportCopy();
    // "核对档案": the whole archive checked on a worker; the outcome in a message box.
    void checkArchive();
    bool busy() const { return m_search.busy() || m_action.busy() || m_check.busy(); }

signals:
    // The list shows the last search's records.
    void listed();
    // "查看PDF" opened the verified PDF in a window of the program's own.
    void pdfOpened(QWidget* viewer);
    // A print sent by "重新打印" has been handed to the printer (or failed: false).
    void printed(bool ok);
    // "核对档案" has shown its outcome.
    void checked(bool ok);
    // The chosen record's trail is shown.
    void trailShown();

private:
    struct Found {
        ArchivedRecord record;
        // Nothing: not checked yet (the files are on the server and are fetched when used).
        std::optional<KeptFileState> state;
    };
    enum class Action { Open, Print, Export };
    void showFound(const std::vector<Found>& found);
    // Reads the chosen record's trail on a worker and shows it.
    void showTrail();
    void act(Action action);
    void fillPrinters();
    void setStatus(const QString& text);

    Workbench m_services;
    std::unique_ptr<Ui::RecordArchiveWindow> m_ui;
    std::shared_ptr<ArchiveSlot> m_archive;
    std::vector<Found> m_found;
    // Last members: stopped before anything they deliver to goes.
    Background m_search{this};
    Background m_action{this};
    Background m_check{this};
    Background m_trail{this};
};

} // namespace ostrel
