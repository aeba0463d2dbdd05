#pragma once
// The sponsors window: the maker's list of donors and the payment pictures.
#include "app/Fetch.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <memory>

class QLabel;
class QTreeWidget;

namespace Ui {
class SponsorsWindow;
}

namespace ostrel {

// Opens the window; it fetches the sponsor file on a worker.
class SponsorsWindow;
SponsorsWindow* openSponsors(const Workbench& services, const Fetcher& fetch);

class SponsorsWindow : public QWidget {
    Q_OBJECT
public:
    // Closing it shows the main window again.
    SponsorsWindow(const Workbench& services, Fetcher fetch);
    ~SponsorsWindow() override;

    QTreeWidget* list() const;
    QLabel* waitingLabel() const;
    // True until the sponsor list has come (an empty or failed fetch leaves it waiting).
    bool waiting() const { return !m_filled; }

private:
    void fill(const std::string& text);

    std::unique_ptr<Ui::SponsorsWindow> m_ui;
    Workbench m_services;
    bool m_filled = false;
    Background m_fetch{this};
};

} // namespace ostrel
