#pragma once
// The sponsors window: the maker's list of donors and the payment pictures.
#include "app/Fetch.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QTreeWidget;

namespace ostrel {

// Clears the sponsor text, starts the fetch of the sponsor file on a worker and opens the window.
class SponsorsWindow;
SponsorsWindow* openSponsors(const Fetcher& fetch);

class SponsorsWindow : public QWidget {
    Q_OBJECT
public:
    SponsorsWindow();
    ~SponsorsWindow() override;

    QTreeWidget* list() const { return m_list; }
    QLabel* waitingLabel() const { return m_waiting; }
    // True while the waiting worker still runs.
    bool waiting() const { return m_running->load(); }

private:
    void fill(const std::string& text);

    QTreeWidget* m_list = nullptr;
    QLabel* m_waiting = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<std::atomic<bool>> m_running;
    std::thread m_worker;
};

} // namespace ostrel
