/*
 * Runs document jobs on the shared office. DocumentJob takes the session's job lock in begin(),
 * loads a file hidden with macros and updates off, and runs each step through the session's call.
 * Steps that change the document are kept in a journal. When the office dies, recover() restarts
 * it once per job, reloads the file and replays the journal. load() and perform() need begin()
 * first; end() closes the document and drops the lock.
 */
#include "office/UnoDocument.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <filesystem>
#include <thread>

namespace ostrel {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;

// Builds the sequence in the order given; four name/value pairs give four entries.
css::uno::Sequence<css::beans::PropertyValue> properties(
    std::initializer_list<std::pair<const char*, Any>> values)
{
    css::uno::Sequence<css::beans::PropertyValue> result(static_cast<sal_Int32>(values.size()));
    auto* out = result.getArray();
    for (const auto& [name, value] : values) {
        out->Name = OUString::createFromAscii(name);
        out->Value = value;
        ++out;
    }
    return result;
}

// The lock is kept only once the office runs; resetting m_restarted gives each job one recovery.
bool DocumentJob::begin()
{
    if (m_lock) return true;
    auto lock = std::make_unique<OfficeJob>(m_session);
    if (!lock->locked()) return false;
    if (!m_session.ensureRunning()) return false;
    m_lock = std::move(lock);
    m_restarted = false;
    return true;
}

void DocumentJob::end()
{
    close();
    m_lock.reset();
}

bool DocumentJob::load(const std::string& path, bool readOnly)
{
    if (!m_lock) return false;
    // The previous document is closed first, so a failed load leaves nothing open.
    close();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    m_sourcePath = path;
    m_readOnly = readOnly;
    m_journal.clear();
    CallResult r = loadNow();
    // Journal is empty here, so recovery only restarts and reloads.
    if (r == CallResult::OfficeDied && recover()) r = CallResult::Ok;
    return r == CallResult::Ok && m_doc.is();
}

CallResult DocumentJob::loadNow()
{
    const OUString url = fileUrl(m_sourcePath);
    const auto args = properties({
        {"Hidden", Any(true)},
        {"ReadOnly", Any(m_readOnly)},
        {"MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)},
        {"UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE)},
    });
    // Right after the bridge came up a load can come back empty for a moment: try again briefly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // An Ok call with an empty document is retried every 100 ms until the five seconds pass, about
    // fifty tries.
    for (;;) {
        Reference<css::lang::XComponent> doc;
        CallResult r = m_session.call([&] {
            Reference<css::frame::XComponentLoader> loader(m_session.desktop(), css::uno::UNO_QUERY_THROW);
            doc = loader->loadComponentFromURL(url, "_blank", 0, args);
        });
        if (r == CallResult::Ok && doc.is()) {
            m_doc = doc;
            return CallResult::Ok;
        }
        if (r != CallResult::Ok) return r;   // the office refused the file, or died
        if (std::chrono::steady_clock::now() >= deadline) return CallResult::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool DocumentJob::recover()
{
    // A second death in the same job is not recovered.
    if (m_restarted) return false;
    m_restarted = true;
    m_doc.clear();
    if (!m_session.ensureRunning()) return false;
    // With no document loaded, a running office is all the job needs.
    if (m_sourcePath.empty()) return true;
    if (loadNow() != CallResult::Ok) return false;
    for (const auto& step : m_journal)
        if (m_session.call(step) != CallResult::Ok) return false;
    return true;
}

bool DocumentJob::perform(const std::function<void()>& step, bool changes)
{
    if (!m_lock) return false;
    CallResult r = m_session.call(step);
    // The step runs once more on the reloaded document; only a successful change enters the
    // journal, so it is never replayed twice.
    if (r == CallResult::OfficeDied && recover()) r = m_session.call(step);
    if (r == CallResult::Ok && changes) m_journal.push_back(step);
    return r == CallResult::Ok;
}

void DocumentJob::close()
{
    if (!m_doc.is()) return;
    // m_doc is cleared before the call and the call's result is ignored, so the job ends up with
    // no document even when closing fails.
    Reference<css::lang::XComponent> doc = m_doc;
    m_doc.clear();
    m_session.call([&] {
        Reference<css::util::XCloseable> closeable(doc, UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
        else
            doc->dispose();
    });
    m_journal.clear();
    m_sourcePath.clear();
}

} // namespace ostrel
