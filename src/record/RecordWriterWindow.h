#pragma once
// The record writer: the template pane on the left, the record pages in the centre, the patient
// panel on the right, each a form of its own composed by this window's form.  Logic lives in the
// plain helpers of this folder; this class wires the controls to it.
#include "record/Composition.h"
#include "record/PanelKeys.h"
#include "record/PatientInfo.h"
#include "record/PatientLookup.h"
#include "record/PatientParticulars.h"
#include "record/RecordDocuments.h"
#include "record/TemplateEditing.h"
#include "record/TemplateStore.h"
#include "ui/Background.h"
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

namespace Ui {
class RecordWriterWindow;
}

namespace ostrel {

class DraftWriter;
class ArchiveSlot;
class RecordArchive;
class WorkerLink;
struct Draft;

class RecordWriterWindow : public QMainWindow {
    Q_OBJECT
public:
    // Menu items whose windows belong to other parts of the program ("程序设置", "编号查询",
    // "医嘱执行情况", "发票报表", "使用教程", "关于", "反馈", "检查更新") go to the services' window
    // registry; closing shows the main window through it.
    explicit RecordWriterWindow(const Workbench& services, QWidget* parent = nullptr);
    ~RecordWriterWindow() override;

    // Left pane (template store and tree).  After the opening every call into the store runs on
    // the store's worker, one at a time: reading the tree, applying a template and each edit.
    // Meanwhile the pane says what it waits for, the boxes stay editable, and another of these is
    // refused with a message; templateWorkDone() follows when its result has reached the window
    // (the tree shown, the boxes filled, the doctor told and asked).  The edits' questions and
    // messages come on this thread while the worker waits for the answer.
    void loadTemplateTree();
    void addCategory();
    void saveAsTemplate();
    void renameTemplateItem();
    void deleteTemplateItem();
    void findTemplate();
    void applyTemplate(QTreeWidgetItem* item);
    bool templateWorkRunning() const { return !m_templateWaiting.isEmpty(); }

    // Patient panel.  The lookup asks the HIS on a worker; its answer fills the panel on the UI
    // thread, and the window shows a busy cursor meanwhile.  Another Enter meanwhile stops the
    // running one (its request is aborted); so does closing the window.
    void lookUpPatient();
    bool lookupRunning() const { return m_lookup.busy(); }
    void fillPatientInfo();

    // Composition quick buttons.
    void menstrualQuickButton();
    void menopauseQuickButton();

    // Documents.  "写病历" writes on a worker (the window stays usable and shows that it is busy;
    // a second "写病历" meanwhile does nothing); each written record's print window follows, and
    // recordsWritten() comes after the last one.
    void writeRecords();
    bool writing() const { return m_writing; }
    void printRecords();

    // Text of a record box or label by its form name; setting a name that is not a box does nothing.
    QString boxText(const QString& name) const;
    void setBoxText(const QString& name, const QString& text);
    // Every box and the three labels the documents read, by form name.
    FormTexts pageTexts() const;

    PatientInfo& patientInfo() { return m_patient; }
    const std::string& lastAdmissionStamp() const { return m_lastAdmissionStamp; }
    const std::string& lastDischargeStamp() const { return m_lastDischargeStamp; }
    // Used by the store's worker while templateWorkRunning().
    TemplateStore& store() { return *m_store; }
    // True once the restore of window creation (the template store and its tree, the panel, a
    // draft) has reached the window.  Before that, template edits are refused with a message.
    bool restoreDone() const { return m_restoreDone; }

    // The draft: every change of a box, the sex or the two check boxes hands the texts to the
    // draft writer's thread within a second (the UI thread only copies them).  A clean close,
    // written records or "放弃草稿" clear it; the next opening after an unclean end restores it.
    // The user's draft is found by the HIS account, or the doctor's name when there is none.
    FormTexts draftTexts() const;
    void saveDraftNow();
    // Hands over the texts as they are now and waits until they are saved, at most `limit`.
    bool flushDraft(std::chrono::milliseconds limit);
    void discardDraft();
    // The draft line of the window ("已恢复上次未写完的病历（…）", or that drafts cannot be saved),
    // empty when none.
    QString draftStatus() const;
    // The archive line: how many written records wait for the shared database and why, empty when
    // none wait.
    QString archiveStatus() const;

signals:
    void restoreFinished();
    // A template job's result has reached the window.
    void templateWorkDone();
    // A draft reached the table.
    void draftSaved();
    // "写病历" has ended (written or not, every print window closed).
    void recordsWritten();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findControls();
    void connectTemplatePane();
    void connectPatientPanel();
    void connectMenus();
    // A key in a watched control, as the panel's key rules have it; false when the control handles it.
    bool keyStep(QObject* watched, PanelKey key, const QString& typed);
    // A panel control or record box by form name.
    QWidget* control(const std::string& name) const;
    void moveOn(QWidget* next);
    // Brings the box's record page to the front, scrolls it into view and gives it the focus.
    void showAndFocus(QWidget* box);
    void runPrintWindow(const std::string& kind, int mode, const std::string& prompt,
                        std::optional<std::string> name = {});
    // `allKept`: every record written so far is in the archive.
    void writeNext(std::vector<RecordDocumentPlan> plans, bool anyWritten, bool allKept);
    void finishWriting(bool anyWritten, bool allKept);
    void showDraftFailing(bool failing);
    void watchArchive(const std::shared_ptr<RecordArchive>& archive);
    void restoreOnWorker();
    // The panel's boxes, sex and check boxes as the opening shows them.
    void showPanel(const PanelShown& shown);
    bool menuItem(const QString& item);
    // The rules' messages and questions as message boxes of this window.
    Dialogue dialogue();
    void showTemplateTree(const std::vector<TemplateItem>& items, const StoreStatus& status);
    // False (and says so) while the store is still being opened or a template job runs.
    bool templatesReady();
    // Runs `work(store, dialogue)` on the store's worker, the pane saying `waiting` meanwhile, then
    // `done(result)` on this thread; false (said) when templatesReady() is not.
    template <class Work, class Done> bool onTemplateWorker(const char* waiting, Work work, Done done);
    // One edit of TemplateEditing on the worker; the tree, the count and the focus follow as it ends.
    void editTemplates(const char* waiting, std::function<EditEnd(TemplateEditing&)> edit);
    void showLookedUp(const std::optional<PatientRow>& row);
    void trackChanges();
    void noteChange();
    void applyDraft(const Draft& draft);
    std::string draftUser() const;
    std::string nowText() const;   // the clock's local time, "yyyy-MM-dd hh:mm:ss"

    Workbench m_services;
    std::unique_ptr<Ui::RecordWriterWindow> m_ui;
    QMap<QString, QWidget*> m_boxes;     // record and panel boxes by form name
    QMap<QString, QLabel*> m_labels;     // named labels by form name
    QLineEdit* m_keyword = nullptr;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_system = nullptr;
    QComboBox* m_sex = nullptr;
    QPushButton* m_fillButton = nullptr;
    QPushButton* m_writeButton = nullptr;
    QCheckBox* m_admissionBox = nullptr;
    QCheckBox* m_dischargeBox = nullptr;
    QMenu* m_treeMenu = nullptr;

    std::shared_ptr<TemplateStore> m_store;   // null until the restore worker has opened it
    QString m_templateWaiting;                // what the running template job waits for
    QString m_sourceText;                     // where the templates come from, as last read
    PatientInfo m_patient;
    std::string m_lastAdmissionStamp;
    std::string m_lastDischargeStamp;
    bool m_restoreDone = false;
    // The panel as data.ini had it at opening, for "放弃草稿".
    PanelShown m_keptPanel;
    QTimer* m_draftTimer = nullptr;
    std::unique_ptr<DraftWriter> m_drafts;
    // Every written record is kept here too.
    std::shared_ptr<ArchiveSlot> m_archive;
    // What the archive's sending thread reports reaches the window through this link, cut when the
    // window goes.
    std::shared_ptr<WorkerLink> m_archiveLink;
    // The draft line as the opening's restore left it, shown again when saving works again.
    QString m_draftNotice;
    bool m_writing = false;
    // Last members: stopped (a request in flight aborted) before anything they deliver to goes.
    Background m_restore{this};
    Background m_lookup{this};
    Background m_office{this};
    // The template store's worker: left to end on its own at the close (a call waits for the
    // database at most its deadline), its results and questions dropped.
    ListFill<std::function<void()>> m_templateWork{this, ListFill<std::function<void()>>::OnStop::Leave};
};

} // namespace ostrel
