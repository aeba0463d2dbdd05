/*
 * Picks the template engine from data.ini. An empty shared-database URI opens the local table;
 * anything else opens the shared store.
 */
#include "record/TemplateStore.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "record/LocalTemplateStore.h"
#include "record/SharedTemplateStore.h"

namespace ostrel {

std::unique_ptr<TemplateStore> openTemplateStore(const std::string& runFolder, const SettingsFile& settings)
{
    const std::string uri = settings.read(setting::SharedDatabase);
    if (uri.empty()) {
        auto local = std::make_unique<LocalTemplateStore>();
        // open()'s result is not checked here; the returned store reports through isOpen() and
        // status().
        local->open(runFolder);
        return local;
    }
    SharedStoreOptions options;
    options.uri = uri;
    options.password = settings.read(setting::SharedDatabasePassword);
    options.runFolder = runFolder;
    auto shared = std::make_unique<SharedTemplateStore>(std::move(options));
    shared->open();
    return shared;
}

} // namespace ostrel
