#include "stats/MemberLookupWindow.h"

#include "core/AppState.h"
#include "core/TextRoutines.h"
#include "stats/MemberLookup.h"
#include "ui/Dialogs.h"
#include "ui_MemberLookupWindow.h"

namespace ostrel {

MemberLookupWindow::MemberLookupWindow(const std::string& cardNumber, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::MemberLookupWindow>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("MemberLookupWindow"));
    const int widths[] = {120, 90, 70, 50, 50, 90, 150, 110};
    for (int column = 0; column < 8; ++column) m_ui->超级列表框1->setColumnWidth(column, widths[column]);

    m_fill.start(
        [cardNumber](std::stop_token stop, const auto& post) {
            const std::string cut = requestMembers(appState().his, cardNumber, stop);
            if (!stop.stop_requested()) post(memberRows(cut));
        },
        [this](const Rows& rows) {
            QList<QTreeWidgetItem*> items;
            for (const auto& row : rows) {
                QStringList cells;
                for (const std::string& cell : row) cells << QString::fromStdString(cell);
                items << new QTreeWidgetItem(cells);
            }
            m_ui->超级列表框1->addTopLevelItems(items);
            emit filled();
        });
}

MemberLookupWindow::~MemberLookupWindow() { m_fill.stop(); }

void MemberLookupWindow::lookUp(QWidget* owner)
{
    const auto answer = inputBox(owner, QStringLiteral("请输入新农合编号查询！"), QStringLiteral("查询"));
    if (!answer) return;
    const std::string card = Trim(answer->toStdString());
    if (card.empty()) return;
    MemberLookupWindow window(card, owner);
    window.exec();
}

} // namespace ostrel
