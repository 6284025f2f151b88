/*
 * Shows a scan's progress while a runner drives the scan on another thread, and receives the
 * scan's reports through the IScanProgress calls. Those calls run on the scan thread and never
 * touch widgets: each one packs its text into a job that m_updates posts to this dialog's thread.
 * The scan starts on the first show. StopScan then cancels an unfinished scan, detaches the update
 * channel and joins the thread; it runs after the modal loop and again in the destructor. A stop
 * message that cannot be posted is kept for LateMessage.
 */
#include "ui/ProgressDlg.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include "app/ScanClock.h"
#include "app/ScanProgressTexts.h"
#include "app/ScanSession.h"
#include "app/Wizard.h"
#include "ui/MessageBoxes.h"

CProgressDlg::CProgressDlg(ScanSession& session, QWidget* parent)
    : CResizeDialog(parent, 490, 346, false),
      m_session(session),
      m_updates([this](std::function<void()> job) {
        // Queued, so each job runs later on the thread that owns this dialog, where widgets may be
        // used.
        QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
      }),
      m_runner(session, *this) {
  setObjectName("CProgressDlg");
  setWindowTitle("Dialog");
  AddPaintedText(30, 112, QString::fromUtf8("3.正在扫描,请耐心等待"));

  m_bar = new QProgressBar(this);
  m_bar->setObjectName("progress1001");
  m_bar->setGeometry(60, 250, 612, 22);
  m_bar->setTextVisible(false);
  m_bar->setRange(0, 100);
  m_bar->setValue(0);
  m_percent = new QLabel(QString::fromUtf8("百分比"), this);
  m_percent->setObjectName("text1002");
  m_percent->setGeometry(60, 284, 300, 22);
  m_found = new QLabel("    ", this);
  m_found->setObjectName("text1012");
  m_found->setGeometry(60, 310, 300, 22);
  m_clock = new QLabel(this);
  m_clock->setObjectName("clock");
  m_clock->setGeometry(60, 336, 500, 22);
  for (QLabel* label : {m_percent, m_found, m_clock}) label->setStyleSheet("background: white;");

  m_cancel = MakeMarkupButton(this, "cancel", QRect(DluX(490) - 150, 440, 90, 60),
                              "<TextBlock Foreground='#749719' >取消</TextBlock>");
  m_cancel->setAutoDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });

  // Smaller on a small screen, the bar and the clock line narrower.
  AddResizeRule(m_bar, {0, 0, 1, 0});
  AddResizeRule(m_clock, {0, 0, 1, 0});
  AddResizeRule(m_cancel, {1, 1, 1, 1});

  m_clockTimer.setInterval(1000);
  connect(&m_clockTimer, &QTimer::timeout, this, [this] { UpdateClock(); });
}

CProgressDlg::~CProgressDlg() { StopScan(); }

void CProgressDlg::PaintExtra(QPainter& p) { p.fillRect(QRect(26, 146, width() - 55, height() - 172), Qt::white); }

int CProgressDlg::DoModal() {
  const int result = exec();
  // The window is gone for the user; the thread must be gone before it is for us.
  StopScan();
  // Any result other than kIdOk is reported as a cancel.
  return result == kIdOk ? kIdOk : kIdCancel;
}

void CProgressDlg::showEvent(QShowEvent* event) {
  CResizeDialog::showEvent(event);
  // Only the first show starts the scan; a later show leaves the running scan alone.
  if (!m_started) {
    m_started = true;
    StartScan();
  }
}

void CProgressDlg::StartScan() {
  setWindowTitle(QString::fromUtf8("正在扫描%1盘......").arg(QChar(m_session.selectedDrive)));
  // Cleared before the runner starts, so an earlier cancel does not stop the new scan at once.
  m_cancelFlag = 0;
  m_elapsed.start();
  UpdateClock();
  m_clockTimer.start();
  m_runner.Start();
}

void CProgressDlg::StopScan() {
  // A finished scan keeps its flag. Otherwise the flag is set so the scan thread sees IsCancelled
  // and ends, which lets Join return.
  m_cancelFlag = m_finished ? m_cancelFlag.load() : 1u;
  m_updates.Detach();
  m_runner.Join();
  m_clockTimer.stop();
}

void CProgressDlg::UpdateClock() {
  const double seconds = m_elapsed.isValid() ? m_elapsed.elapsed() / 1000.0 : 0;
  // Progress is read back from the bar in its scaled units, so the rate works in those units
  // rather than in raw counts.
  const auto done = static_cast<uint64_t>(std::max(0, m_bar->value() - m_bar->minimum()));
  const auto total = static_cast<uint64_t>(std::max(0, m_bar->maximum() - m_bar->minimum()));
  m_rate.Sample(seconds, done, total);
  m_clock->setText(QString::fromStdString(ScanClockText(seconds, m_rate.SecondsLeft())));
}

void CProgressDlg::SetPhase(ScanPhase phase) {
  m_phase = phase;
  const QString title = QString::fromStdString(ScanPhaseText(phase, m_session.volumeLabel, ReasonLanguage::Chinese));
  m_updates.Send([this, title] { setWindowTitle(title); });
}

void CProgressDlg::SetProgress(uint64_t done, uint64_t total) {
  // The bar counts in int: the counts are scaled down until the total fits.
  const CProgressScale scale(total);
  // CProgressScale maps both counts by one factor chosen from the total, and each result is then
  // capped at INT32_MAX for the bar.
  const int high = static_cast<int>(std::min<uint32_t>(scale(total), INT32_MAX));
  const int value = static_cast<int>(std::min<uint32_t>(scale(done), INT32_MAX));
  const QString percent = QString::fromStdString(ScanPercentText(done, total, m_phase));
  m_updates.Send([this, high, value, percent] {
    m_bar->setRange(0, high);
    m_bar->setValue(value);
    m_percent->setText(percent);
  });
}

void CProgressDlg::SetFound(uint32_t files) {
  const QString text = QString::fromStdString(ScanFoundText(files, ReasonLanguage::Chinese));
  m_updates.Send([this, text] { m_found->setText(text); });
}

void CProgressDlg::OnOK() {
  m_updates.Send([this] {
    // m_finished is set on the dialog's thread before done. From then on, accept and Enter may
    // close the window, and StopScan no longer sets the cancel flag.
    m_finished = true;
    UpdateClock();
    done(kIdOk);
  });
}

void CProgressDlg::OnStopped() {
  const QString c = QString::fromUtf8(kScanStoppedCaption), t = QString::fromUtf8(kScanStoppedText);
  // When Send does not take the job, the message is stored under the lock so that the app can show
  // it through LateMessage.
  if (m_updates.Send([this, c, t] { ShowMessageBox(this, t, c); })) return;
  std::lock_guard<std::mutex> lock(m_lateMutex);
  m_lateMessage = std::make_pair(c, t);
}

std::optional<std::pair<QString, QString>> CProgressDlg::LateMessage() const {
  std::lock_guard<std::mutex> lock(m_lateMutex);
  return m_lateMessage;
}

void CProgressDlg::accept() {
  // Enter must not open the results while the scan is still writing them.
  if (m_finished) done(kIdOk);
}

void CProgressDlg::reject() {
  // The flag is set before done, so the scan thread can start stopping while the modal loop
  // unwinds.
  m_cancelFlag = 1;
  done(kIdCancel);
}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is swallowed until the scan finishes, so a default button cannot close the dialog early.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_finished) {
    event->accept();
    return;
  }
  CResizeDialog::keyPressEvent(event);
}
