// Build helper: writes the empty user table of a fresh installation, keyed with the user-table
// password of the given data.ini.  Usage: make_user_table <data.ini> <pass.dat>
#include "app/UserStore.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_user_table <data.ini> <pass.dat>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    ostrel::setRunFolder(fs::path(argv[1]).parent_path().string());
    const std::string password = ostrel::installSetting(ostrel::setting::UserTablePassword);
    const fs::path out(argv[2]);
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    fs::remove(out, ec);
    if (!ostrel::UserStore::createEmpty(out.string(), password)) {
        std::fprintf(stderr, "make_user_table: cannot create %s\n", argv[2]);
        return 1;
    }
    return 0;
}
