#pragma once
// The program's services, built once in main and handed to each window it opens.
#include "ui/Workbench.h"

namespace ostrel {

// The shell's side of the business windows: menu items, the main window, the settings dialog.
class ShellRegistry : public WindowRegistry {
public:
    bool menuItem(const QString& item, QWidget* window) override;
    void showMainWindow() override;
    void openSettings(QWidget* owner, int page) override;
};

// The program's services, from the process's parts as they are now.
Workbench workbench();

} // namespace ostrel
