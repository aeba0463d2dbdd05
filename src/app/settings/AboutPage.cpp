/*
 * Fills the about page from its form: the logo at size 48, the label "V<version>版" and the licence
 * text.
 */
#include "app/settings/AboutPage.h"

#include "ui_AboutPage.h"

#include "app/Pictures.h"
#include "core/Version.h"
#include "ui/ControlNames.h"
#include "ui/Text.h"

namespace ostrel {

// Static, so the text can be had without building a page.
QString AboutPage::licenceText()
{
    return q("QuorvinHIS系统 用户许可协议\r\n\r\n"
             "一、本软件供医疗机构内部使用，用于书写病历、统计报表及日常事务处理。\r\n"
             "二、本软件免费提供，您可以在本单位内复制、安装和使用本软件。\r\n"
             "三、不得对本软件进行出租、出售或将其用于任何违法用途。\r\n"
             "四、本软件生成的病历及报表须经医师审核后方可使用，使用者对其内容负责。\r\n"
             "五、本软件按“现状”提供，不附带任何明示或默示的担保；因使用本软件造成的任何损失，开发者不承担责任。\r\n"
             "六、患者资料属于医疗机构及患者本人，请妥善保管您的登录账号和密码。\r\n\r\n"
             "安装或使用本软件即表示您同意本协议的全部条款。");
}

AboutPage::AboutPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::AboutPage>())
{
    m_ui->setupUi(this);
    nameForm(this);
    m_ui->图片框1->setPixmap(pictures::logo(48));
    namePicture(m_ui->图片框1, q("QuorvinHIS系统"));
    m_ui->版本_标签->setText(q("V") + kProgramVersion + q("版"));
    m_ui->编辑框20->setPlainText(licenceText());
}

// Defaulted here, where Ui::AboutPage is a complete type, because the unique_ptr must destroy it.
AboutPage::~AboutPage() = default;

} // namespace ostrel
