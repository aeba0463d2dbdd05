#include "app/LoginWindow.h"

#include "app/MainWindow.h"
#include "app/Pictures.h"
#include "app/Shell.h"
#include "app/UserStore.h"
#include "app/Version.h"
#include "app/WindowShadow.h"
#include "app/ShellState.h"
#include "core/AppState.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <mutex>

namespace ostrel {
namespace {

const QColor kGrey(192, 192, 192);
const QColor kBlue(0, 136, 255);
const QColor kPlaceholderGrey(150, 150, 150);

std::mutex g_hooksMutex;
EnvironmentCheck g_environment;
NetworkLoginFunction g_networkLogin;


void setLineColour(QFrame* line, const QColor& c)
{
    line->setStyleSheet(QString("background-color: %1; border: none;").arg(c.name()));
}

void setTextColour(QLineEdit* box, const QColor& c)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, c);
    box->setPalette(pal);
}

bool showsPlaceholder(QLineEdit* box, const QString& word)
{
    return box->text() == word && box->palette().color(QPalette::Text) == kPlaceholderGrey;
}

} // namespace

EnvironmentCheck setEnvironmentCheck(EnvironmentCheck check)
{
    std::lock_guard lock(g_hooksMutex);
    std::swap(g_environment, check);
    return check;
}

NetworkLoginFunction setNetworkLogin(NetworkLoginFunction login)
{
    std::lock_guard lock(g_hooksMutex);
    std::swap(g_networkLogin, login);
    return login;
}

QString LoginWindow::defaultPoem()
{
    // 杜甫《春望》
    return QString::fromUtf8("国破山河在，\r\n城春草木深。\r\n感时花溅泪，\r\n恨别鸟惊心。\r\n"
                             "烽火连三月，\r\n家书抵万金。\r\n白头搔更短，\r\n浑欲不胜簪。");
}

LoginWindow::LoginWindow(const Workbench& services) : QWidget(nullptr, Qt::FramelessWindowHint), m_services(services)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("LoginWindow");
    setFixedSize(624, 376);
    buildControls();
    shell::setLoginWindow(this);
    ShellState& state = shellState();

    // 1. shadow and focus
    setWindowShadow(this, Qt::black, 10, true);
    m_login->setFocus();
    // 2. links, product name, copyright line (set in buildControls)
    // 3. environment check
    startEnvironmentCheck();
    // 4. flags
    state.reloginRequired = false;
    state.updateCheckDue = true;
    // 5. caption
    setWindowTitle(QString::fromUtf8("QuorvinHIS系统登录 V") + kProgramVersion);
    // 6. edition
    appState().login.networkEdition = m_services.settings.read("软件配置", "网络版") == "0";
    // 7. advert
    showAdvert(0);
    // 8. first run, once the window has appeared
    QTimer::singleShot(0, this, &LoginWindow::firstRun);
    // 9. edition label
    setEditionLabel(m_services.login.networkEdition);
}

LoginWindow::~LoginWindow()
{
    if (shell::loginWindow() == this) shell::setLoginWindow(nullptr);
}

void LoginWindow::buildControls()
{
    auto pictureButton = [this](const QString& formName, const QString& word, const QRect& r, const QColor& c) {
        auto* b = new QPushButton(this);
        tagged(b, formName, word);
        b->setGeometry(r);
        b->setFlat(true);
        b->setIcon(QIcon(pictures::pictureButton(word, r.size(), c)));
        b->setIconSize(r.size());
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    auto link = [this](const QString& formName, const QString& text, const QString& address, const QRect& r) {
        auto* l = new QLabel(this);
        tagged(l, formName, text);
        l->setText(QString("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
        l->setTextFormat(Qt::RichText);
        l->setOpenExternalLinks(false);
        connect(l, &QLabel::linkActivated, this, [this](const QString& a) { m_services.platform.openAddress(utf8(a)); });
        l->setGeometry(r);
        return l;
    };

    m_panel = new QLabel(this);
    tagged(m_panel, "图片框1", "广告");
    m_panel->setGeometry(0, 0, 300, 376);
    m_panel->setPixmap(pictures::loginPanel(m_panel->size()));
    namePicture(m_panel, q("广告"));
    m_poem = new QLabel(defaultPoem(), m_panel);
    tagged(m_poem, "诗歌_标签", "诗歌");
    m_poem->setGeometry(20, 40, 260, 300);
    m_poem->setAlignment(Qt::AlignCenter);
    m_poem->setWordWrap(true);
    m_poem->setStyleSheet("color: white; font-size: 16px; background: transparent;");
    m_poem->installEventFilter(this);
    m_advert = new QLabel(m_panel);
    tagged(m_advert, "图片框5", "广告图片");
    m_advert->setGeometry(0, 0, 300, 376);
    m_advert->setScaledContents(true);
    m_advert->hide();
    m_advert->installEventFilter(this);

    m_logo = new QLabel(this);
    tagged(m_logo, "图片框2", "QuorvinHIS系统");
    m_logo->setGeometry(330, 40, 40, 40);
    m_logo->setPixmap(pictures::logo(40));
    namePicture(m_logo, q("QuorvinHIS系统"));
    m_product = new QLabel(QString::fromUtf8("QuorvinHIS系统"), this);
    tagged(m_product, "透明标签2", "QuorvinHIS系统");
    m_product->setGeometry(378, 44, 200, 32);
    m_product->setStyleSheet("font-size: 20px; font-weight: bold; color: #0088ff; background: transparent;");

    m_accountIcon = new QLabel(this);
    tagged(m_accountIcon, "图片框3", "登录账号");
    m_accountIcon->setGeometry(340, 130, 24, 24);
    m_accountIcon->setPixmap(pictures::boxIcon(false, 24));
    namePicture(m_accountIcon, q("登录账号"));
    m_account = new QLineEdit(this);
    tagged(m_account, "登录id_编辑框", "登录账号");
    m_account->setGeometry(370, 128, 210, 28);
    m_account->setFrame(false);
    m_line1 = new QFrame(this);
    m_line1->setObjectName("线条1");
    m_line1->setGeometry(340, 158, 240, 1);

    m_passwordIcon = new QLabel(this);
    tagged(m_passwordIcon, "图片框4", "登录密码");
    m_passwordIcon->setGeometry(340, 190, 24, 24);
    m_passwordIcon->setPixmap(pictures::boxIcon(true, 24));
    namePicture(m_passwordIcon, q("登录密码"));
    m_password = new QLineEdit(this);
    tagged(m_password, "密码_编辑框", "登录密码");
    m_password->setGeometry(370, 188, 210, 28);
    m_password->setFrame(false);
    m_line2 = new QFrame(this);
    m_line2->setObjectName("线条2");
    m_line2->setGeometry(340, 218, 240, 1);
    setLineColour(m_line1, kGrey);
    setLineColour(m_line2, kGrey);
    setPlaceholder(m_account, QString::fromUtf8("登录账号"), false);
    setPlaceholder(m_password, QString::fromUtf8("登录密码"), true);
    m_account->installEventFilter(this);
    m_password->installEventFilter(this);

    m_login = pictureButton("登录_按钮", QString::fromUtf8("登录"), QRect(340, 250, 240, 36), kBlue);
    connect(m_login, &QPushButton::clicked, this, &LoginWindow::login);
    m_settings = pictureButton("设置_图形按钮", QString::fromUtf8("设置"), QRect(540, 4, 24, 20), QColor(120, 120, 120));
    connect(m_settings, &QPushButton::clicked, this, [this] { m_services.windows.openSettings(this, 2); });
    m_minimise = pictureButton("最小化", QString::fromUtf8("最小化"), QRect(568, 4, 24, 20), QColor(120, 120, 120));
    m_minimise->setIcon(QIcon(pictures::pictureButton("_", QSize(24, 20), QColor(120, 120, 120))));
    connect(m_minimise, &QPushButton::clicked, this, &QWidget::showMinimized);
    m_close = pictureButton("关闭", QString::fromUtf8("关闭"), QRect(596, 4, 24, 20), QColor(200, 60, 60));
    m_close->setIcon(QIcon(pictures::pictureButton("x", QSize(24, 20), QColor(200, 60, 60))));
    connect(m_close, &QPushButton::clicked, this, [] { shell::endProgram(0); });

    m_edition = new QLabel(this);
    tagged(m_edition, "单机网络_标签", "版本");
    m_edition->setGeometry(340, 296, 120, 20);
    m_webLink = link("超级链接框1", QString::fromUtf8("官方网站"), shell::makerWeb(), QRect(470, 296, 60, 20));
    m_groupLink = link("超级链接框2", QString::fromUtf8("我有问题"), shell::chatGroup(), QRect(530, 296, 60, 20));
    m_copyright = link("超级链接框3", shell::copyrightLine(), shell::makerWeb(), QRect(310, 346, 300, 20));
    m_copyright->setAlignment(Qt::AlignCenter);
    // 数据库连接: the environment check's connection lives in the office layer.
}

void LoginWindow::setEditionLabel(bool networkEdition)
{
    m_edition->setText(q(networkEdition ? "农卫网络版" : "本地单机版"));
}

void LoginWindow::setPlaceholder(QLineEdit* box, const QString& word, bool password)
{
    if (password) box->setEchoMode(QLineEdit::Normal);
    setTextColour(box, kPlaceholderGrey);
    box->setText(word);
}

void LoginWindow::clearPlaceholder(QLineEdit* box, const QString& word, bool password)
{
    if (!showsPlaceholder(box, word)) return;
    box->clear();
    setTextColour(box, Qt::black);
    if (password) {
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet("lineedit-password-character: 35;");   // '#'
    }
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QString accountWord = QString::fromUtf8("登录账号");
    const QString passwordWord = QString::fromUtf8("登录密码");
    if (watched == m_account) {
        if (event->type() == QEvent::FocusIn) {
            setLineColour(m_line1, kBlue);
            clearPlaceholder(m_account, accountWord, false);
        } else if (event->type() == QEvent::FocusOut) {
            setLineColour(m_line1, kGrey);
            if (m_account->text().isEmpty()) setPlaceholder(m_account, accountWord, false);
        } else if (event->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !m_account->text().isEmpty())
                m_password->setFocus();
        }
    } else if (watched == m_password) {
        if (event->type() == QEvent::FocusIn) {
            setLineColour(m_line2, kBlue);
            clearPlaceholder(m_password, passwordWord, true);
        } else if (event->type() == QEvent::FocusOut) {
            setLineColour(m_line2, kGrey);
            if (m_password->text().isEmpty()) setPlaceholder(m_password, passwordWord, true);
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !m_password->text().isEmpty() &&
                m_login->isEnabled()) {
                m_login->click();
                return true;
            }
        }
    } else if ((watched == m_poem || watched == m_advert) && event->type() == QEvent::MouseButtonRelease) {
        const NoticeInfo& n = shellState().notices;
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && n.pictureAdOn)
            m_services.platform.openAddress(n.pictureLink);
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::showAdvert(int attempt)
{
    ShellState& state = shellState();
    if (!state.networkReachable) return;
    const NoticeInfo& n = state.notices;
    if (n.noticeText.empty()) {
        // Looked at again every 500 ms, at most eleven times, without blocking the window.
        if (attempt < 11) QTimer::singleShot(500, this, [this, attempt] { showAdvert(attempt + 1); });
        return;
    }
    if (n.textAdOn) {
        m_poem->setVisible(true);
        m_poem->setText(q(n.poemText));
    } else if (n.pictureAdOn) {
        QPixmap pm;
        if (n.pictureBytes.size() > 500 &&
            pm.loadFromData(reinterpret_cast<const uchar*>(n.pictureBytes.data()), int(n.pictureBytes.size()))) {
            m_poem->setText(QString());
            m_poem->setCursor(Qt::PointingHandCursor);
            m_advert->setCursor(Qt::PointingHandCursor);
            m_advert->setPixmap(pm);
            namePicture(m_advert, q("广告图片"));
            m_advert->setVisible(true);
        } else {
            m_advert->setVisible(false);
            m_poem->setText(q(n.poemText));
        }
    }
    // 10. the picture is no longer needed once shown
    state.notices.pictureBytes.clear();
}

void LoginWindow::firstRun()
{
    const ShellState& state = shellState();
    // 1. balloon tips
    m_settings->setToolTip(QString::fromUtf8("设置"));
    m_webLink->setToolTip(QString::fromUtf8("单击这里打开官方网站"));
    m_account->setToolTip(QString::fromUtf8("在这里输入登录账号"));
    m_password->setToolTip(QString::fromUtf8("在这里输入登录密码"));
    m_logo->setToolTip(QString::fromUtf8("QuorvinHIS系统"));
    m_login->setToolTip(QString::fromUtf8("单击这里登录系统"));
    m_groupLink->setToolTip(QString::fromUtf8("单击这里自动添加官方QQ群"));
    if (!state.notices.tipText.empty()) {
        m_advert->setToolTip(q(state.notices.tipText));
        m_poem->setToolTip(q(state.notices.tipText));
    }
    m_product->setToolTip(QString::fromUtf8("QuorvinHIS系统 V") + kProgramVersion);
    m_minimise->setToolTip(QString::fromUtf8("最小化"));
    m_close->setToolTip(QString::fromUtf8("关闭"));

    // 2. style, first-run switch, hospital name
    const SettingsFile& settings = m_services.settings;
    const std::string style = settings.read("软件配置", "风格");
    const std::string first = settings.read("软件配置", "首次");
    appState().login.hospitalName = settings.read("医院基本信息", "医院名称");
    shell::applyVisualStyle(std::atoi(style.c_str()));

    // 3. announcement
    QPointer<LoginWindow> self(this);
    if (state.notices.announceSwitch == "真")
        messageBox(this, q(state.notices.announceBody), q(state.notices.announceTitle), MsgButtons::Ok,
                   MsgIcon::Information);
    if (!self) return;
    // 4. first run
    if (first == "1") {
        messageBox(this, QString::fromUtf8("你当前是首次运行本软件，需要先添加用户及设置好医院相关参数！"),
                   QString::fromUtf8("提示"));
        settings.write("软件配置", "首次", "0");
        settings.write("软件配置", "软件版本", kProgramVersion);
        if (self) m_services.windows.openSettings(this, 2);
    }
}

void LoginWindow::startEnvironmentCheck()
{
    {
        std::lock_guard lock(g_hooksMutex);
        m_check = g_environment;
    }
    // The spreadsheet provider first, then the word processor; each on a worker, each box here.
    if (m_check.spreadsheet) {
        auto check = m_check.spreadsheet;
        m_environment.run(
            [check](std::stop_token) {
                std::pair<std::string, std::string> providerAndError;
                providerAndError.second = check(providerAndError.first);
                return providerAndError;
            },
            [this](std::pair<std::string, std::string> result) {
                if (!result.first.empty()) appState().login.spreadsheetProvider = result.first;
                spreadsheetChecked(result.second);
            });
    } else {
        spreadsheetChecked({});
    }
}

void LoginWindow::spreadsheetChecked(const std::string& error)
{
    QPointer<LoginWindow> self(this);
    if (error.find("外部数据库驱动程序 (1) 中的意外错误") != std::string::npos) {
        const MsgAnswer a = messageBox(this,
            QString::fromUtf8("您的系统已经升级了最新的补丁，您还需要安装数据库引擎插件\r\n安装了才能完美使用本程序，否则可能会出现未知错误！\r\n\r\n下载安装吗？"),
            QString::fromUtf8("提示"), MsgButtons::OkCancel, MsgIcon::Question);
        if (a == MsgAnswer::Ok)
            m_services.platform.openAddress(updateServer() + (sizeof(void*) == 8 ? "/tovk/other/AccessDatabaseEngine_X64.exe"
                                                                       : "/tovk/other/AccessDatabaseEngine.exe"));
    }
    if (!self || !m_check.wordProcessor) return;
    auto check = m_check.wordProcessor;
    m_environment.run([check](std::stop_token) { return check(); }, [this](bool reached) { wordProcessorChecked(reached); });
}

void LoginWindow::wordProcessorChecked(bool reached)
{
    if (reached) return;
    messageBox(this,
               QString::fromUtf8("您没有安装WPS Office相关办公软件环境。\r\n我们配合WPS Office测试过，是可以正常运行的！\r\n所以我们推荐配合WPS Office使用，不推荐配合其他Office使用。\r\n下载地址：") +
                   q(installSetting(install::OfficeDownload)),
               QString::fromUtf8("错误"), MsgButtons::Ok, MsgIcon::Error);
    shell::endProgram(0);
}

bool LoginWindow::checkProgramFiles()
{
    const QString incomplete = q(incompleteProgramMessage());
    if (!QFile::exists(q(runPath("入院模板.doc")))) {
        messageBox(this, incomplete, QString(), MsgButtons::Ok, MsgIcon::Warning);
        m_login->setEnabled(true);
        return false;
    }
    if (!QFile::exists(q(runPath("出院模板.doc")))) {
        messageBox(this, incomplete, QString(), MsgButtons::Ok, MsgIcon::Warning);
        m_login->setEnabled(true);
        destroyWindow();
        shell::endProgram(0);
        return false;
    }
    if (!QFile::exists(q(runPath("update")))) {
        messageBox(this,
                   QString::fromUtf8("程序不完整，当前程序缺少自动升级模块\r\n请将本程序放在原来的程序目录里面！\r\n如果还有问题请重新新下载程序完整版或者联系作者！\r\n程序官网：") +
                       shell::makerWeb() + QString::fromUtf8("\r\n官方 QQ群号：3180642"),
                   QString::fromUtf8("提示"), MsgButtons::Ok, MsgIcon::Warning);
        m_login->setEnabled(true);
        destroyWindow();
        shell::endProgram(0);
        return false;
    }
    return true;
}

void LoginWindow::login()
{
    m_login->setEnabled(false);
    if (!checkProgramFiles()) return;
    QPointer<LoginWindow> self(this);
    const std::string account = utf8(m_account->text());
    const std::string password = utf8(m_password->text());
    if (m_services.login.networkEdition) {
        NetworkLoginFunction hisLogin;
        {
            std::lock_guard lock(g_hooksMutex);
            hisLogin = g_networkLogin;
        }
        if (!hisLogin) {
            m_login->setEnabled(true);
            return;
        }
        // The HIS may take long to answer: the sign-in runs on a worker, the button stays
        // disabled and the cursor busy until its outcome is here.
        setCursor(Qt::BusyCursor);
        m_hisLogin.run([hisLogin, account, password](std::stop_token) { return hisLogin(account, password); },
                       [this](LoginOutcome out) { networkLoginDone(out); });
        return;
    } else {
        UserStore store;
        const UserResult r = store.checkLocalLogin(account, password);
        showUserOutcome(this, r);
        if (!self) return;
        if (r.ok) {
            m_services.his.setAccount(r.account);
            appState().login.displayName = r.doctorName;
            finishLogin();
            return;
        }
        if (r.focus == UserField::Account) m_account->setFocus();
        else if (r.focus == UserField::Password) m_password->setFocus();
    }
    if (!shell::mainWindow()) m_login->setEnabled(true);
}

void LoginWindow::networkLoginDone(const LoginOutcome& out)
{
    unsetCursor();
    if (out.ok) {
        appState().login.displayName = out.displayName;
        appState().login.hospitalName = out.hospitalName;
        finishLogin();
        return;
    }
    QPointer<LoginWindow> self(this);
    messageBox(this, q(out.message), q(out.caption), MsgButtons::Ok,
               out.icon == LoginOutcome::Icon::Warning ? MsgIcon::Warning : MsgIcon::None);
    if (!self) return;
    QLineEdit* box = out.focus == LoginOutcome::Focus::Password ? m_password : m_account;
    box->setFocus();
    if (out.selectAll) box->selectAll();
    if (!shell::mainWindow()) m_login->setEnabled(true);
}

void LoginWindow::finishLogin()
{
    hide();
    shell::loggedIn();
    shell::openMainWindow(m_services);
    destroyWindow();
}

void LoginWindow::destroyWindow()
{
    m_destroying = true;
    setWindowShadow(this, Qt::black, 10, false);
    hide();
    deleteLater();
    // Without a login, no window is left: the program ends with the last one.
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    if (m_destroying) {
        event->accept();
        return;
    }
    if (shell::mainWindow()) {
        event->accept();
        shell::endProgram(0);
        return;
    }
    if (messageBox(this, QString::fromUtf8("尚未登录，即将关闭？是否关闭？"), QString::fromUtf8("询问"),
                   MsgButtons::YesNo) == MsgAnswer::Yes) {
        event->accept();
        shell::endProgram(0);
        return;
    }
    event->ignore();
}

void LoginWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void LoginWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

} // namespace ostrel
