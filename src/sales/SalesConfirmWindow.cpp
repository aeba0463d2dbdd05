#include "sales/SalesConfirmWindow.h"
#include "ui/ControlNames.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

SalesConfirmWindow::SalesConfirmWindow(const QString& receipt, const QString& payment, const QString& change,
                                       std::function<void()> post, QWidget* parent)
    : QDialog(parent), m_post(std::move(post))
{
    setWindowTitle(QStringLiteral("提示"));
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("信息"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("单据号："), group), 0, 0);
    grid->addWidget(tagged(new QLabel(receipt, group), QStringLiteral("标签6"), QStringLiteral("单据号")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("实付款："), group), 1, 0);
    grid->addWidget(tagged(new QLabel(payment, group), QStringLiteral("标签1"), QStringLiteral("实付款")), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("元"), group), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("应找零："), group), 2, 0);
    grid->addWidget(tagged(new QLabel(change, group), QStringLiteral("标签2"), QStringLiteral("应找零")), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("元"), group), 2, 2);

    m_confirm = tagged(new QPushButton(QStringLiteral("确认入账"), this), QStringLiteral("按钮_确认入账"),
                       QStringLiteral("确认入账"));
    m_cancel = tagged(new QPushButton(QStringLiteral("取消"), this), QStringLiteral("按钮2"), QStringLiteral("取消"));
    // Enter is handled here, on the button that has the focus, not by a default button.
    for (QPushButton* button : {m_confirm, m_cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(this);
    }
    connect(m_confirm, &QPushButton::clicked, this, &SalesConfirmWindow::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    m_confirm->setFocus();
}

void SalesConfirmWindow::confirm()
{
    if (m_post) m_post();
    accept();
}

void SalesConfirmWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_confirm->setFocus();
}

bool SalesConfirmWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_confirm || watched == m_cancel)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            (watched == m_confirm ? m_cancel : m_confirm)->setFocus();
            return true;
        }
        if (isEnter(key)) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SalesConfirmWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter while neither button has the focus closes the window without posting.
    if (isEnter(event->key())) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ostrel
