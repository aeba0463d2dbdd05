#pragma once
// "核对结果": what a compensation import matched and what it did not, one tab per group, with the
// sheet row and the report's 序号 on every row.  The clerk accepts a near miss (the report that
// opened the window writes its amounts; the other near misses of its sheet row are withdrawn and
// shown greyed), changes the tolerance and checks again until the first acceptance (also one
// made before the window opened), and exports the lists as a workbook.  The window only shows and asks; the report
// that opens it hands in what to do.
#include "core/CompensationCheck.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class CheckResultWindow;
}

namespace ostrel {

class CheckResultWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Writes the suggestion's amounts into the report; false when the report row is gone.
        std::function<bool(const CheckSuggestion&)> accept;
        // The check of the same import again with another tolerance.
        std::function<CheckResult(const Decimal& tolerance)> recheck;
        // Writes the workbook; runs on a worker, so it must work on what it was given.
        std::function<bool(const std::string& path, const CheckResult&)> exportTo;
    };
    CheckResultWindow(const Workbench& services, CheckResult result, Hooks hooks, QWidget* parent = nullptr);
    ~CheckResultWindow() override;

    // "核对结果" of a report over `owner`: with no import yet a message says so; an open window
    // takes `result`; else a new one opens with the hooks `makeHooks` gives (it deletes itself
    // when closed).
    static void present(QPointer<CheckResultWindow>& window, bool imported, const Workbench& services,
                        const CheckResult& result, const std::function<Hooks()>& makeHooks, QWidget* owner);

    const CheckResult& result() const { return m_result; }
    bool exporting() const { return m_export.busy(); }

    // "接受建议": the selected suggestion, or the first that can be accepted when none is
    // selected; a withdrawn one (its sheet row paid another report row) is never handed on.
    void acceptSuggestion();
    // "重新核对": the tolerance is stored and the import checked again.
    void recheck();
    // "导出核对结果": a save dialog, then the workbook on a worker.
    void exportLists();
    void showResult(CheckResult result);

signals:
    void suggestionAccepted(const ostrel::CheckSuggestion& suggestion);
    void exportFinished(bool saved);

private:
    void fill();

    std::unique_ptr<Ui::CheckResultWindow> m_ui;
    Workbench m_services;
    CheckResult m_result;
    Hooks m_hooks;
    bool m_acceptedAny = false;
    Background m_export{this};
};

} // namespace ostrel
