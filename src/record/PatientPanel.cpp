/*
 * Builds the panel's widgets from the generated form, names them, and owns the form object.
 */
#include "record/PatientPanel.h"

#include "ui/ControlNames.h"
#include "ui_PatientPanel.h"

namespace ostrel {

PatientPanel::PatientPanel(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::PatientPanel>())
{
    m_ui->setupUi(this);
    nameForm(this);
}

PatientPanel::~PatientPanel() = default;

} // namespace ostrel
