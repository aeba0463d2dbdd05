#include "record/RecordPages.h"

#include "ui/ControlNames.h"
#include "ui_RecordPages.h"

#include <QPlainTextEdit>

#include <utility>

namespace ostrel {
namespace {

// Text boxes of the two records that show more than three lines or fewer.
const std::pair<const char*, int> kMemoLines[] = {{"编辑框8", 2}, {"编辑框28", 4}, {"编辑框30", 2}};

} // namespace

RecordPages::RecordPages(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::RecordPages>())
{
    m_ui->setupUi(this);
    nameForm(this);
    // Room for a few lines of the current font.
    for (QWidget* page : {m_ui->入院记录页, m_ui->出院记录页}) {
        for (auto* memo : page->findChildren<QPlainTextEdit*>()) {
            int lines = 3;
            for (const auto& [name, n] : kMemoLines)
                if (memo->objectName() == QString::fromUtf8(name)) lines = n;
            memo->setMinimumHeight(memo->fontMetrics().lineSpacing() * lines + 12);
        }
    }
}

RecordPages::~RecordPages() = default;

QTabWidget* RecordPages::tabs() const { return m_ui->选择夹1; }

void RecordPages::showAndFocus(QWidget* box)
{
    if (!box) return;
    // A box on a page behind another tab cannot take the focus: show its page first.
    for (int i = 0; i < m_ui->选择夹1->count(); ++i) {
        auto* area = qobject_cast<QScrollArea*>(m_ui->选择夹1->widget(i));
        if (!area || !area->widget() || !area->widget()->isAncestorOf(box)) continue;
        m_ui->选择夹1->setCurrentIndex(i);
        area->ensureWidgetVisible(box);
        break;
    }
    box->setFocus();
}

} // namespace ostrel
