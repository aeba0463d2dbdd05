#pragma once
// One office job on one document: holds the session's job lock, loads the document hidden, and
// runs every step bounded by the session's call time-out.  When the office dies during a step,
// the job restarts it once, loads the document again, replays the steps that changed it, and
// runs the step again.
#include "office/UnoSession.h"

#include <com/sun/star/lang/XComponent.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class DocumentJob {
public:
    explicit DocumentJob(OfficeSessionImpl& session) : m_session(session) {}
    ~DocumentJob() { end(); }

    // Takes the job lock and makes sure the office runs.
    bool begin();
    // Closes the document and gives the job lock back (the office stays up for the next job).
    void end();
    bool active() const { return m_lock != nullptr; }

    bool load(const std::string& path, bool readOnly);
    void close();
    const css::uno::Reference<css::lang::XComponent>& document() const { return m_doc; }
    bool hasDocument() const { return m_doc.is(); }
    const std::string& sourcePath() const { return m_sourcePath; }

    // Runs a step; `changes` marks a step that changes the document and is replayed after a
    // restart.
    bool perform(const std::function<void()>& step, bool changes);
    OfficeSessionImpl& session() { return m_session; }

private:
    CallResult loadNow();
    bool recover();

    OfficeSessionImpl& m_session;
    std::unique_ptr<OfficeJob> m_lock;
    css::uno::Reference<css::lang::XComponent> m_doc;
    std::string m_sourcePath;
    bool m_readOnly = true;
    std::vector<std::function<void()>> m_journal;
    bool m_restarted = false;
};

css::uno::Sequence<css::beans::PropertyValue> properties(
    std::initializer_list<std::pair<const char*, css::uno::Any>> values);

} // namespace ostrel
