/*
 * Shows a sale's receipt, payment and change and lets the cashier confirm or cancel it from the
 * mouse or the keyboard. An event filter on the two buttons moves focus between them with Left and
 * Right, and turns Enter into a click on the focused button. Confirming runs the posting callback
 * and then accepts; cancelling rejects without running it. The confirm button gets the focus when
 * the window is built and again each time it is shown.
 */
#include "sales/SalesConfirmWindow.h"

#include "ui/ControlNames.h"
#include "ui/Keys.h"
#include "ui_SalesConfirmWindow.h"

#include <QKeyEvent>

namespace ostrel {

SalesConfirmWindow::SalesConfirmWindow(const QString& receipt, const QString& payment, const QString& change,
                                       std::function<void()> post, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SalesConfirmWindow>()), m_post(std::move(post))
{
    m_ui->setupUi(this);
    nameForm(this);
    m_ui->标签6->setText(receipt);
    m_ui->标签1->setText(payment);
    m_ui->标签2->setText(change);
    // Enter is handled here, on the button that has the focus, not by a default button.
    for (QPushButton* button : {m_ui->按钮_确认入账, m_ui->按钮2}) button->installEventFilter(this);
    connect(m_ui->按钮_确认入账, &QPushButton::clicked, this, &SalesConfirmWindow::confirm);
    connect(m_ui->按钮2, &QPushButton::clicked, this, &QDialog::reject);
    m_ui->按钮_确认入账->setFocus();
}

SalesConfirmWindow::~SalesConfirmWindow() = default;

void SalesConfirmWindow::confirm()
{
    // An empty callback still lets the window close as accepted.
    if (m_post) m_post();
    accept();
}

void SalesConfirmWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_ui->按钮_确认入账->setFocus();
}

bool SalesConfirmWindow::eventFilter(QObject* watched, QEvent* event)
{
    QPushButton* confirmButton = m_ui->按钮_确认入账;
    QPushButton* cancelButton = m_ui->按钮2;
    if (event->type() == QEvent::KeyPress && (watched == confirmButton || watched == cancelButton)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            (watched == confirmButton ? cancelButton : confirmButton)->setFocus();
            return true;
        }
        if (isEnterKey(key)) {
            // The click runs the connected slot, so Enter on the confirm button posts and Enter on
            // the cancel button rejects.
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SalesConfirmWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter while neither button has the focus closes the window without posting.
    if (isEnterKey(event->key())) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ostrel
