#include "app/SponsorsWindow.h"

#include "app/Pictures.h"
#include "app/Sponsors.h"
#include "ui/ControlNames.h"
#include "ui/Text.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>


namespace ostrel {
SponsorsWindow* openSponsors(const Workbench& services, const Fetcher& fetch)
{
    auto* w = new SponsorsWindow(services, fetch);
    w->show();
    return w;
}

SponsorsWindow::SponsorsWindow(const Workbench& services, Fetcher fetch) : m_services(services)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("SponsorsWindow");
    setWindowTitle(q("赞助鸣谢"));
    setFixedSize(604, 399);

    m_list = new QTreeWidget(this);
    tagged(m_list, "超级列表框1", q("赞助名单"));
    m_list->setGeometry(10, 36, 330, 350);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({q("姓名"), q("赞助账号"), q("金额"), q("赞助时间")});
    m_waiting = new QLabel(q("赞助数据获取中...请稍等"), this);
    tagged(m_waiting, "标签4", q("赞助数据获取中...请稍等"));
    m_waiting->setGeometry(10, 10, 330, 22);

    auto picture = [this](const char* form, const char* labelForm, const char* caption, const QColor& c, int x) {
        auto* p = new QLabel(this);
        tagged(p, q(form), q(caption));
        p->setGeometry(x, 10, 120, 120);
        p->setPixmap(pictures::qrPlaceholder(q(caption), 120, c));
        namePicture(p, q(caption));
        auto* l = new QLabel(q(caption), this);
        tagged(l, q(labelForm), q(caption));
        l->setGeometry(x - 10, 134, 140, 20);
        l->setAlignment(Qt::AlignCenter);
    };
    picture("图片框1", "标签1", "支付宝扫一扫赞助支持我", QColor(0, 120, 215), 330 + 20);
    picture("图片框2", "标签2", "微信扫一扫赞助支持我", QColor(30, 150, 60), 330 + 145);
    auto* hint = new QLabel(q("提示："), this);
    tagged(hint, "标签5", q("提示"));
    hint->setGeometry(350, 166, 240, 20);
    auto* note = new QLabel(
        q("打赏时请留言“姓名：XXX 赞助账号：XXX”以便于我添加捐助信息，否则只能是匿名捐助。收到您的赞助后，我会尽快手动添加赞助名单上来，请勿催促！谢谢"),
        this);
    tagged(note, "标签3", note->text());
    note->setWordWrap(true);
    note->setGeometry(350, 188, 240, 150);
    note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* close = new QPushButton(q("关闭"), this);
    tagged(close, "按钮1", q("关闭"));
    close->setGeometry(470, 350, 120, 36);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // The sponsor file comes on a worker; the waiting line stays until it is here.
    m_fetch.run([fetch](std::stop_token) { return fetchServerText(fetch, serverAddress("/tovk/zanzhu.txt")); },
                [this](std::string text) {
                    if (!text.empty()) fill(text);
                });
}

SponsorsWindow::~SponsorsWindow()
{
    m_services.windows.showMainWindow();
}

void SponsorsWindow::fill(const std::string& text)
{
    m_filled = true;
    m_waiting->hide();
    m_list->clear();
    for (const SponsorRow& row : sponsorRows(text)) {
        auto* item = new QTreeWidgetItem(m_list);
        for (int c = 0; c < 4; ++c) item->setText(c, QString::fromStdString(row[c]));
    }
}

} // namespace ostrel
