#pragma once
// The login's results, and the HIS login state: one per process.  The cookie jar is shared by the UI thread and workers,
// so every access goes through the mutex inside.
#include <mutex>
#include <string>

namespace ostrel {

// What the login settled, read by the business windows.
struct LoginRecord {
    bool networkEdition = false;   // "农卫网络版" when true, "本地单机版" otherwise
    std::string hospitalName;
    std::string displayName;
    std::string spreadsheetProvider;   // the provider name the environment check settled on
};

class HisSession {
public:
    std::string account() const { std::lock_guard lock(m_mutex); return m_account; }
    void setAccount(std::string value) { std::lock_guard lock(m_mutex); m_account = std::move(value); }

    std::string cookieJar() const { std::lock_guard lock(m_mutex); return m_cookieJar; }
    void setCookieJar(std::string value) { std::lock_guard lock(m_mutex); m_cookieJar = std::move(value); }
    // Runs `update` on the jar under the lock, so concurrent merges are serialised.
    template <class F> void updateCookieJar(F&& update)
    {
        std::lock_guard lock(m_mutex);
        m_cookieJar = update(m_cookieJar);
    }

    std::string organisationCode() const { std::lock_guard lock(m_mutex); return m_organisationCode; }
    void setOrganisationCode(std::string value) { std::lock_guard lock(m_mutex); m_organisationCode = std::move(value); }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_account.clear();
        m_cookieJar.clear();
        m_organisationCode.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::string m_account;
    std::string m_cookieJar;
    std::string m_organisationCode;
};

} // namespace ostrel
