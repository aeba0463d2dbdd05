/*
 * Shows the sponsors window, with two payment pictures drawn from their label texts and a
 * four-column list filled from the sponsor file. A Background job owned by the window fetches that
 * file after construction. The window deletes itself on close, and its destructor brings the main
 * window back, so every way of closing ends there.
 */
#include "app/SponsorsWindow.h"

#include "app/Pictures.h"
#include "app/Sponsors.h"
#include "ui/ControlNames.h"
#include "ui/Text.h"
#include "ui_SponsorsWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>


namespace ostrel {
SponsorsWindow* openSponsors(const Workbench& services, const Fetcher& fetch)
{
    // The window owns itself: closing it deletes it, so callers may use the returned pointer only
    // while the window is open.
    auto* w = new SponsorsWindow(services, fetch);
    w->show();
    return w;
}

SponsorsWindow::SponsorsWindow(const Workbench& services, Fetcher fetch)
    : m_ui(std::make_unique<Ui::SponsorsWindow>()), m_services(services)
{
    m_ui->setupUi(this);
    nameForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString alipay = m_ui->标签1->text();
    const QString wechat = m_ui->标签2->text();
    m_ui->图片框1->setPixmap(pictures::qrPlaceholder(alipay, 120, QColor(0, 120, 215)));
    m_ui->图片框2->setPixmap(pictures::qrPlaceholder(wechat, 120, QColor(30, 150, 60)));
    namePicture(m_ui->图片框1, alipay);
    namePicture(m_ui->图片框2, wechat);
    connect(m_ui->按钮1, &QPushButton::clicked, this, &QWidget::close);

    // The sponsor file comes on a worker; the waiting line stays until it is here.
    m_fetch.run([fetch](std::stop_token) { return fetchServerText(fetch, serverAddress("/tovk/zanzhu.txt")); },
                [this](std::string text) {
                    if (!text.empty()) fill(text);
                });
}

QTreeWidget* SponsorsWindow::list() const { return m_ui->超级列表框1; }
QLabel* SponsorsWindow::waitingLabel() const { return m_ui->标签4; }

SponsorsWindow::~SponsorsWindow()
{
    m_services.windows.showMainWindow();
}

void SponsorsWindow::fill(const std::string& text)
{
    m_filled = true;
    waitingLabel()->hide();
    // Cleared first, so a second fill replaces the rows rather than adding to them.
    list()->clear();
    for (const SponsorRow& row : sponsorRows(text)) {
        auto* item = new QTreeWidgetItem(list());
        for (int c = 0; c < 4; ++c) item->setText(c, q(row[c]));
    }
}

} // namespace ostrel
