/*
 * Runs the frameless login window. The constructor paints and wires the controls, registers the
 * window with the shell, shows the advert at attempt 0 and queues firstRun. On the first real
 * exposure of the native window, onScreen starts the environment checks on the m_environment
 * worker: spreadsheet, then word processor, each answer coming back here. The login button runs
 * checkProgramFiles, then either a network sign-in on the m_hisLogin worker or a local UserStore
 * check. Success goes through finishLogin, which opens the main window and destroys this one.
 * Placeholders are grey words held in the edit boxes and swapped by eventFilter on focus.
 */
#include "app/LoginWindow.h"

#include "app/LoginRules.h"
#include "app/MainWindow.h"
#include "app/Pictures.h"
#include "app/Shell.h"
#include "app/UserStore.h"
#include "app/WindowShadow.h"
#include "app/ShellState.h"
#include "app/settings/AccountBoxes.h"
#include "core/InstallSettings.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/Version.h"
#include "core/platform/Platform.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_LoginWindow.h"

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
#include <QWindow>

namespace ostrel {
namespace {

const QColor kGrey(192, 192, 192);
const QColor kBlue(0, 136, 255);
// This grey is also the placeholder marker: showsPlaceholder counts the text as a placeholder only
// in this colour, so a user who types the word itself is not cleared.
const QColor kPlaceholderGrey(150, 150, 150);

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

QString LoginWindow::defaultPoem()
{
    // 杜甫《春望》
    return q("国破山河在，\r\n城春草木深。\r\n感时花溅泪，\r\n恨别鸟惊心。\r\n"
                             "烽火连三月，\r\n家书抵万金。\r\n白头搔更短，\r\n浑欲不胜簪。");
}

LoginWindow::LoginWindow(const Workbench& services, const ShellServices& shell)
    : QWidget(nullptr, Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::LoginWindow>()), m_services(services),
      m_shell(shell)
{
    m_ui->setupUi(this);
    nameForm(this);
    m_account = m_ui->登录id_编辑框;
    m_password = m_ui->密码_编辑框;
    m_login = m_ui->登录_按钮;
    // Closing deletes the window, and the destructor's leave undoes the enter below.
    setAttribute(Qt::WA_DeleteOnClose);
    paintControls();
    connectControls();
    m_shell.windows.enter(this);
    ShellState& state = shellState();

    // 1. shadow and focus
    setWindowShadow(this, Qt::black, 10, true);
    m_login->setFocus();
    // 2. links, product name, copyright line (set in buildControls)
    // 3. environment check: once the window is on screen (onScreen), as the office it starts
    //    must not hold up the window's first frame
    // 4. flags
    state.reloginRequired = false;
    state.updateCheckDue = true;
    // 5. caption
    setWindowTitle(q("QuorvinHIS系统登录 V") + kProgramVersion);
    // 6. edition
    m_shell.login.networkEdition = LoginRules::networkEdition(m_services.settings);
    // 7. advert
    showAdvert(0);
    // 8. first run, once the window has appeared
    QTimer::singleShot(0, this, &LoginWindow::firstRun);
    // 9. edition label
    setEditionLabel(m_services.login.networkEdition);
}

LoginWindow::~LoginWindow()
{
    m_shell.windows.leave(this);
}

QPushButton* LoginWindow::loginButton() const { return m_login; }

void LoginWindow::paintControls()
{
    const QColor buttonGrey(120, 120, 120);
    const QColor closeRed(200, 60, 60);
    // The icon is drawn at the button's current size, so this needs setupUi to have run.
    auto paint = [](QPushButton* b, const QString& word, const QColor& c) {
        b->setIcon(QIcon(pictures::pictureButton(word, b->size(), c)));
    };
    m_ui->图片框1->setPixmap(pictures::loginPanel(m_ui->图片框1->size()));
    m_ui->诗歌_标签->setText(defaultPoem());
    m_ui->图片框2->setPixmap(pictures::logo(40));
    m_ui->图片框3->setPixmap(pictures::boxIcon(false, 24));
    m_ui->图片框4->setPixmap(pictures::boxIcon(true, 24));
    namePicture(m_ui->图片框1, q("广告"));
    namePicture(m_ui->图片框2, q("QuorvinHIS系统"));
    namePicture(m_ui->图片框3, q("登录账号"));
    namePicture(m_ui->图片框4, q("登录密码"));
    paint(m_login, q("登录"), kBlue);
    paint(m_ui->设置_图形按钮, q("设置"), buttonGrey);
    paint(m_ui->最小化, q("_"), buttonGrey);
    paint(m_ui->关闭, q("x"), closeRed);
    setLineColour(m_ui->线条1, kGrey);
    setLineColour(m_ui->线条2, kGrey);
    setPlaceholder(m_account, q("登录账号"), false);
    setPlaceholder(m_password, q("登录密码"), true);
    showLink(m_ui->超级链接框1, q("官方网站"), shell::makerWeb());
    showLink(m_ui->超级链接框2, q("我有问题"), shell::chatGroup());
    showLink(m_ui->超级链接框3, shell::copyrightLine(), shell::makerWeb());
    // 数据库连接: the environment check's connection lives in the office layer.
}

void LoginWindow::showLink(QLabel* label, const QString& text, const QString& address)
{
    // Both parts are HTML-escaped, so an & or < in the address or the text cannot break the link
    // markup.
    label->setText(QString("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
}

void LoginWindow::connectControls()
{
    // eventFilter handles these four: placeholder swapping for the boxes and the advert click for
    // the poem and the picture.
    for (QObject* watched : std::initializer_list<QObject*>{m_ui->诗歌_标签, m_ui->图片框5, m_account, m_password})
        watched->installEventFilter(this);
    for (QLabel* l : {m_ui->超级链接框1, m_ui->超级链接框2, m_ui->超级链接框3})
        connect(l, &QLabel::linkActivated, this, [this](const QString& a) { m_services.platform.openAddress(utf8(a)); });
    connect(m_login, &QPushButton::clicked, this, &LoginWindow::login);
    connect(m_ui->设置_图形按钮, &QPushButton::clicked, this, [this] { m_services.windows.openSettings(this, SettingsPage::Basic); });
    connect(m_ui->最小化, &QPushButton::clicked, this, &QWidget::showMinimized);
    // The close button ends the program directly, without closeEvent's question.
    connect(m_ui->关闭, &QPushButton::clicked, this, [] { shell::endProgram(0); });
}

void LoginWindow::setEditionLabel(bool networkEdition)
{
    m_ui->单机网络_标签->setText(q(networkEdition ? "农卫网络版" : "本地单机版"));
}

void LoginWindow::setPlaceholder(QLineEdit* box, const QString& word, bool password)
{
    // The password box shows its placeholder with normal echo so the word is readable;
    // clearPlaceholder switches back to password echo.
    if (password) box->setEchoMode(QLineEdit::Normal);
    setTextColour(box, kPlaceholderGrey);
    box->setText(word);
}

void LoginWindow::clearPlaceholder(QLineEdit* box, const QString& word, bool password)
{
    // When the box holds the user's own text it is left alone, so focusing it again keeps what was
    // typed.
    if (!showsPlaceholder(box, word)) return;
    box->clear();
    setTextColour(box, Qt::black);
    if (password) {
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet("lineedit-password-character: 35;");   // '#'
    }
}

void LoginWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The native window exists now; its first exposure puts the window on the screen.
    if (!m_onScreen && windowHandle()) windowHandle()->installEventFilter(this);
}

void LoginWindow::onScreen()
{
    logEvent("login", "the login window is on screen");
    if (m_shell.steps.loginShown) m_shell.steps.loginShown();
    startEnvironmentCheck();
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    // isExposed filters out expose events that report the window becoming hidden.
    if (!m_onScreen && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        m_onScreen = true;
        watched->removeEventFilter(this);
        // Queued: the window draws its first frame for this exposure before anything else starts.
        QTimer::singleShot(0, this, &LoginWindow::onScreen);
        return QWidget::eventFilter(watched, event);
    }
    const QString accountWord = q("登录账号");
    const QString passwordWord = q("登录密码");
    if (watched == m_account) {
        if (event->type() == QEvent::FocusIn) {
            setLineColour(m_ui->线条1, kBlue);
            clearPlaceholder(m_account, accountWord, false);
        } else if (event->type() == QEvent::FocusOut) {
            setLineColour(m_ui->线条1, kGrey);
            if (m_account->text().isEmpty()) setPlaceholder(m_account, accountWord, false);
        } else if (event->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(event);
            // In the account box, Enter moves focus only when an account was typed.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !m_account->text().isEmpty())
                m_password->setFocus();
        }
    } else if (watched == m_password) {
        if (event->type() == QEvent::FocusIn) {
            setLineColour(m_ui->线条2, kBlue);
            clearPlaceholder(m_password, passwordWord, true);
        } else if (event->type() == QEvent::FocusOut) {
            setLineColour(m_ui->线条2, kGrey);
            if (m_password->text().isEmpty()) setPlaceholder(m_password, passwordWord, true);
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !m_password->text().isEmpty() &&
                m_login->isEnabled()) {
                m_login->click();
                // Consuming the key stops the password box from also handling Enter.
                return true;
            }
        }
    } else if ((watched == m_ui->诗歌_标签 || watched == m_ui->图片框5) && event->type() == QEvent::MouseButtonRelease) {
        const NoticeInfo& n = shellState().notices;
        // A left click opens the picture link whenever the picture advert is on, including when
        // the poem stands in for the picture.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && n.pictureAdOn)
            m_services.platform.openAddress(n.pictureLink);
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::showAdvert(int attempt)
{
    ShellState& state = shellState();
    const NoticeInfo& n = state.notices;
    QPixmap pm;
    // pm is filled only if LoginRules calls the lambda; the Picture case then shows it.
    const Advert advert = LoginRules::advert(state.networkReachable, n, attempt, [&] {
        return pm.loadFromData(reinterpret_cast<const uchar*>(n.pictureBytes.data()), int(n.pictureBytes.size()));
    });
    switch (advert) {
    case Advert::NotNow:
    case Advert::Neither:
        break;
    case Advert::LookAgain:
        // without blocking the window
        QTimer::singleShot(500, this, [this, attempt] { showAdvert(attempt + 1); });
        break;
    case Advert::Poem:
        m_ui->诗歌_标签->setVisible(true);
        m_ui->诗歌_标签->setText(q(n.poemText));
        break;
    case Advert::Picture:
        m_ui->诗歌_标签->setText(QString());
        m_ui->诗歌_标签->setCursor(Qt::PointingHandCursor);
        m_ui->图片框5->setCursor(Qt::PointingHandCursor);
        m_ui->图片框5->setPixmap(pm);
        namePicture(m_ui->图片框5, q("广告图片"));
        m_ui->图片框5->setVisible(true);
        break;
    case Advert::PoemForPicture:
        m_ui->图片框5->setVisible(false);
        m_ui->诗歌_标签->setText(q(n.poemText));
        break;
    }
    // 10. the picture is no longer needed once shown
    if (LoginRules::advertDecided(advert)) state.notices.pictureBytes.clear();
}

void LoginWindow::firstRun()
{
    const ShellState& state = shellState();
    // 1. balloon tips
    m_ui->设置_图形按钮->setToolTip(q("设置"));
    m_ui->超级链接框1->setToolTip(q("单击这里打开官方网站"));
    m_account->setToolTip(q("在这里输入登录账号"));
    m_password->setToolTip(q("在这里输入登录密码"));
    m_ui->图片框2->setToolTip(q("QuorvinHIS系统"));
    m_login->setToolTip(q("单击这里登录系统"));
    m_ui->超级链接框2->setToolTip(q("单击这里自动添加官方QQ群"));
    if (!state.notices.tipText.empty()) {
        m_ui->图片框5->setToolTip(q(state.notices.tipText));
        m_ui->诗歌_标签->setToolTip(q(state.notices.tipText));
    }
    m_ui->透明标签2->setToolTip(q("QuorvinHIS系统 V") + kProgramVersion);
    m_ui->最小化->setToolTip(q("最小化"));
    m_ui->关闭->setToolTip(q("关闭"));

    // 2. style, first-run switch, hospital name
    const SettingsFile& settings = m_services.settings;
    const std::string style = settings.stored(setting::Style);
    const bool first = LoginRules::firstRun(settings);
    m_shell.login.hospitalName = settings.read(setting::HospitalName);
    // A stored style that is not a number becomes 0.
    shell::applyVisualStyle(std::atoi(style.c_str()));

    // 3. announcement
    QPointer<LoginWindow> self(this);
    if (state.notices.announceSwitch == "真")
        messageBox(this, q(state.notices.announceBody), q(state.notices.announceTitle), MsgButtons::Ok,
                   MsgIcon::Information);
    if (!self) return;
    // 4. first run
    if (first) {
        messageBox(this, q("你当前是首次运行本软件，需要先添加用户及设置好医院相关参数！"),
                   q("提示"));
        // Storing 0 makes the next start skip this first-run step.
        settings.write(setting::FirstRun, 0);
        settings.write(setting::InstalledVersion, kProgramVersion);
        if (self) m_services.windows.openSettings(this, SettingsPage::Basic);
    }
}

void LoginWindow::startEnvironmentCheck()
{
    // The spreadsheet provider first, then the word processor; each on a worker, each box here.
    if (m_shell.steps.environment.spreadsheet) {
        // The step is copied so the worker never reads m_shell.
        auto check = m_shell.steps.environment.spreadsheet;
        m_environment.run(
            [check](std::stop_token) {
                std::pair<std::string, std::string> providerAndError;
                // The check puts the provider name in its argument and returns the error text;
                // both go back together.
                providerAndError.second = check(providerAndError.first);
                return providerAndError;
            },
            [this](std::pair<std::string, std::string> result) {
                // An empty provider keeps the one already stored.
                if (!result.first.empty()) m_shell.login.spreadsheetProvider = result.first;
                spreadsheetChecked(result.second);
            });
    } else {
        // With no spreadsheet check, an empty error asks for no engine and goes straight on to the
        // word processor.
        spreadsheetChecked({});
    }
}

void LoginWindow::spreadsheetChecked(const std::string& error)
{
    QPointer<LoginWindow> self(this);
    if (LoginRules::needsDatabaseEngine(error)) {
        const MsgAnswer a = messageBox(this,
            q("您的系统已经升级了最新的补丁，您还需要安装数据库引擎插件\r\n安装了才能完美使用本程序，否则可能会出现未知错误！\r\n\r\n下载安装吗？"),
            q("提示"), MsgButtons::OkCancel, MsgIcon::Question);
        if (a == MsgAnswer::Ok)
            m_services.platform.openAddress(LoginRules::databaseEngineAddress(updateServer(), sizeof(void*) == 8));
    }
    if (!self || !m_shell.steps.environment.wordProcessor) return;
    auto check = m_shell.steps.environment.wordProcessor;
    m_environment.run([check](std::stop_token) { return check(); }, [this](bool reached) { wordProcessorChecked(reached); });
}

void LoginWindow::wordProcessorChecked(bool reached)
{
    // An unreachable word processor is fatal: the box is shown, then the program ends.
    if (reached) return;
    messageBox(this,
               q("您没有安装WPS Office相关办公软件环境。\r\n我们配合WPS Office测试过，是可以正常运行的！\r\n所以我们推荐配合WPS Office使用，不推荐配合其他Office使用。\r\n下载地址：") +
                   q(installSetting(setting::OfficeDownload)),
               q("错误"), MsgButtons::Ok, MsgIcon::Error);
    shell::endProgram(0);
}

bool LoginWindow::checkProgramFiles()
{
    // Names are probed inside the run folder.
    const auto missing =
        LoginRules::missingProgramFile([](const std::string& name) { return QFile::exists(q(runPath(name))); });
    if (!missing) return true;
    messageBox(this, q(missing->message), q(missing->caption), MsgButtons::Ok, MsgIcon::Warning);
    // login disabled the button, so it comes back here even when the program goes on.
    m_login->setEnabled(true);
    if (missing->endsProgram) {
        // destroyWindow sets m_destroying, so closing now asks no question.
        destroyWindow();
        shell::endProgram(0);
    }
    return false;
}

void LoginWindow::login()
{
    // The button is disabled first, so a second click cannot start another login.
    m_login->setEnabled(false);
    if (!checkProgramFiles()) return;
    QPointer<LoginWindow> self(this);
    const std::string account = utf8(m_account->text());
    const std::string password = utf8(m_password->text());
    if (m_services.login.networkEdition) {
        const NetworkLoginFunction hisLogin = m_shell.steps.networkLogin;
        // Without a network sign-in step the login simply stops, with the button usable again.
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
        // showUserOutcome may show a box, during which the window can be deleted.
        if (!self) return;
        if (r.ok) {
            m_services.his.setAccount(r.account);
            m_shell.login.displayName = r.doctorName;
            finishLogin();
            return;
        }
        if (r.focus == UserField::Account) m_account->setFocus();
        else if (r.focus == UserField::Password) m_password->setFocus();
    }
    // The button is enabled again only while no main window is open.
    if (!m_shell.windows.mainWindow()) m_login->setEnabled(true);
}

void LoginWindow::networkLoginDone(const LoginOutcome& out)
{
    unsetCursor();
    if (out.ok) {
        m_shell.login.displayName = out.displayName;
        m_shell.login.hospitalName = out.hospitalName;
        finishLogin();
        return;
    }
    QPointer<LoginWindow> self(this);
    messageBox(this, q(out.message), q(out.caption), MsgButtons::Ok,
               out.icon == LoginOutcome::Icon::Warning ? MsgIcon::Warning : MsgIcon::None);
    if (!self) return;
    // Focus goes to the password box only when the outcome names it; otherwise it goes to the
    // account box.
    QLineEdit* box = out.focus == LoginOutcome::Focus::Password ? m_password : m_account;
    box->setFocus();
    if (out.selectAll) box->selectAll();
    if (!m_shell.windows.mainWindow()) m_login->setEnabled(true);
}

void LoginWindow::finishLogin()
{
    // The login window hides before the loggedIn step and the main window, and it is destroyed
    // only after the main window is opened.
    hide();
    if (m_shell.steps.loggedIn) m_shell.steps.loggedIn();
    shell::openMainWindow(m_services, m_shell);
    destroyWindow();
}

void LoginWindow::destroyWindow()
{
    // Set first, so the close that deleting may bring is accepted without a question.
    m_destroying = true;
    setWindowShadow(this, Qt::black, 10, false);
    hide();
    // Deletion is deferred until the current call returns.
    deleteLater();
    // Without a login, no window is left: the program ends with the last one.
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    if (m_destroying) {
        event->accept();
        return;
    }
    // Once a main window exists, closing the login window ends the whole program without asking.
    if (m_shell.windows.mainWindow()) {
        event->accept();
        shell::endProgram(0);
        return;
    }
    if (messageBox(this, q("尚未登录，即将关闭？是否关闭？"), q("询问"),
                   MsgButtons::YesNo) == MsgAnswer::Yes) {
        event->accept();
        shell::endProgram(0);
        return;
    }
    // A No answer keeps the window open.
    event->ignore();
}

void LoginWindow::mousePressEvent(QMouseEvent* event)
{
    // The cursor's offset from the window corner is kept: pressing at (110,220) with the frame at
    // (100,200) stores (10,20).
    if (event->button() == Qt::LeftButton) m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void LoginWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Moving the mouse to (300,400) with that offset puts the window at (290,380).
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

} // namespace ostrel
