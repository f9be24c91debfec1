#include "app/CMainDlg.h"

#include "ui_XML_MAINWND.h"

#include <QCloseEvent>
#include <QFile>
#include <QMouseEvent>
#include <QSizeGrip>

CMainDlg::CMainDlg(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::MainWnd>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    ui->btn_restore->hide();
    ui->caption_bar->installEventFilter(this);
    ui->bottom_layout->addWidget(new QSizeGrip(ui->bottom_bar), 0,
                                 Qt::AlignBottom | Qt::AlignRight);
    ConnectControls();
}

CMainDlg::~CMainDlg() = default;

void CMainDlg::ConnectControls() {}

bool CMainDlg::OnInitDialog() {
    initialised = true;
    LoadSettings();
    return true;
}

void CMainDlg::LoadSettings() {}

void CMainDlg::ChooseExportFolder() {}

void CMainDlg::ApplyMoreSettings() {}

void CMainDlg::RefreshListHeader() {}

void CMainDlg::BringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCloseRequest();
}

void CMainDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && initialised)
        OnWindowStateChanged();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    return QWidget::eventFilter(watched, event);
}
