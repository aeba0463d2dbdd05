#pragma once
// The modal input box and the open and save file dialogs.  In scripted mode (ScriptedDialogs in
// ui/MessageBox.h) they show nothing: they are recorded and answered from the test's queue.
#include "ui/MessageBox.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace ostrel {

// Asks for one line of text.  Returns the text typed, or nullopt when the box was cancelled.
std::optional<QString> inputBox(QWidget* parent, const QString& prompt, const QString& caption,
                                const QString& initialText = QString(), bool password = false);

// `filter` takes pairs of description and pattern separated by "|", patterns of one pair
// separated by ";": "Excel文件（*.xls）|*.xls|所有文件（*.*）|*.*".  Both dialogs return the
// chosen path, or the empty text when cancelled.
// The open dialog does not insist that the file exists.
QString openFileDialog(QWidget* parent, const QString& title, const QString& filter,
                       const QString& initialPath = QString());
// The save dialog appends `defaultExtension` (without the dot) to a name typed without one and
// does not ask before replacing a file: the caller decides that.
QString saveFileDialog(QWidget* parent, const QString& title, const QString& filter,
                       const QString& defaultExtension = QString(), const QString& initialPath = QString());

// "desc|pat1;pat2|..." -> the name filters of QFileDialog ("desc (pat1 pat2)"); "*.*" becomes "*".
QStringList qtNameFilters(const QString& filter);

class WindowRegistry;

// The two questions of a compensation workbook import, over `owner`: the open-file dialog (UTF-8
// path, empty when cancelled), and the missing-settings question (caption "错误", Yes and No),
// which on Yes shows the settings on their "补偿信息" page and returns true once they closed.
std::string chooseWorkbook(QWidget* owner, const std::string& title, const std::string& filter);
bool settleCompensationSettings(QWidget* owner, WindowRegistry& windows, const std::string& question);

} // namespace ostrel
