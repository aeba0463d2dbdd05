/*
 * Tells the user when the run folder cannot be written: once at start, with a yes/no box to go on
 * read-only or quit, and for each refused store with an error box naming the file.
 */
#include "app/RunFolderCheck.h"

#include "core/Log.h"
#include "core/SettingsFile.h"
#include "ui/MessageBox.h"

#include <QString>

namespace ostrel {

bool goOnWithRunFolder(QWidget* owner, const std::string& folder)
{
    const std::vector<std::string> places = unwritablePlaces(folder);
    if (places.empty()) return true;
    // `list` puts each place on its own indented line for the box, while `logged` joins them with
    // commas for the single log line.
    std::string list, logged;
    for (const std::string& place : places) {
        list += "\r\n    " + place;
        logged += (logged.empty() ? "" : ", ") + place;
    }
    logEvent("start", "the run folder cannot be written: " + logged);
    const std::string text = "程序所在的文件夹“" + folder + "”不能写入：" + list +
                             "\r\n\r\n设置、用户和数据都将无法保存。请把程序解压到您可以写入的文件夹（例如您的主文件夹）后从那里启动，"
                             "或请管理员给予该文件夹的写入权限。\r\n\r\n是否以只读方式继续？选择“否”退出程序。";
    return messageBox(owner, QString::fromStdString(text), QStringLiteral("提示"), MsgButtons::YesNo, MsgIcon::Warning) ==
           MsgAnswer::Yes;
}

std::string notStoredMessage(const std::string& file)
{
    return "未能保存：无法写入“" + file + "”。\r\n请确认程序所在的文件夹可以写入（或请管理员给予写入权限）后再试！";
}

void sayNotStored(QWidget* owner, const std::string& file)
{
    messageBox(owner, QString::fromStdString(notStoredMessage(file)), QStringLiteral("错误"), MsgButtons::Ok, MsgIcon::Error);
}

} // namespace ostrel
