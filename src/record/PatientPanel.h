#pragma once
// The record writer's right pane: the page switches, the patient's particulars with "填信息", the
// choice of records and "写病历"/"打印".  The window wires it to the lookup and the documents.
#include <QWidget>

#include <memory>

namespace Ui {
class PatientPanel;
}

namespace ostrel {

class PatientPanel : public QWidget {
    Q_OBJECT
public:
    explicit PatientPanel(QWidget* parent = nullptr);
    ~PatientPanel() override;

    Ui::PatientPanel& ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::PatientPanel> m_ui;
};

} // namespace ostrel
