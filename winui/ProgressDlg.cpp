/*
 * Scan-progress dialog whose IScanProgress methods run on the scan thread. Each formats its text
 * there and hands a job to m_updates, whose sender calls Post: the job is queued in m_jobs and
 * kRunJobsMessage is posted, and RunJobs on the window's thread drains the queue. Controls and the
 * m_low, m_high and m_position fields are therefore touched only on the window's thread. A
 * one-second timer refreshes the clock text from m_rate. Cancelling sets m_cancelFlag, which
 * IsCancelled reads; StopScan, run by the destructor, detaches the updates, runs the jobs left and
 * joins the runner.
 */
#include "winui/ProgressDlg.h"

#include <commctrl.h>

#include <algorithm>

#include "app/ScanProgressTexts.h"
#include "app/ScanSession.h"
#include "app/Wizard.h"
#include "winui/MessageBoxes.h"
#include "winui/WideText.h"

namespace {
// Jobs from the scan thread wait in the window's queue; this message runs them.
constexpr UINT kRunJobsMessage = WM_APP + 1;
constexpr UINT_PTR kClockTimer = 1;

HWND MakeStatic(HWND parent, int id, const wchar_t* text, const RECT& at, HFONT font) {
  HWND label = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, at.left, at.top, at.right - at.left,
                               at.bottom - at.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return label;
}

void SetText(HWND window, const std::string& utf8) { SetWindowTextW(window, WideOf(utf8).c_str()); }
}  // namespace

// m_runner, declared last, is built after everything it reports to.
CProgressDlg::CProgressDlg(ScanSession& session)
    : CWinDialog(490, 346),
      m_session(session),
      m_updates([this](std::function<void()> job) { Post(std::move(job)); }),
      m_runner(session, *this) {}

CProgressDlg::~CProgressDlg() { StopScan(); }

void CProgressDlg::OnCreate() {
  AddPaintedText(30, 112, u"3.正在扫描,请耐心等待");
  SetWindowTextW(Hwnd(), WideOf("正在扫描" + std::string(1, m_session.selectedDrive) + "盘......").c_str());
  m_bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, Px(60), Px(250), Px(612), Px(22), Hwnd(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressBarId)), GetModuleHandleW(nullptr),
                          nullptr);
  // The bar counts 0..100 until the first SetProgress sets its own range.
  SendMessageW(m_bar, PBM_SETRANGE32, 0, 100);
  m_percent = MakeStatic(Hwnd(), kPercentTextId, L"百分比", RECT{Px(60), Px(284), Px(360), Px(306)}, Font());
  m_found = MakeStatic(Hwnd(), kFoundTextId, L"    ", RECT{Px(60), Px(310), Px(360), Px(332)}, Font());
  m_clock = MakeStatic(Hwnd(), kClockTextId, L"", RECT{Px(60), Px(336), Px(560), Px(358)}, Font());
  m_cancel = AddButton(IDCANCEL, u"取消", RECT{DluX(490) - Px(150), Px(440), DluX(490) - Px(60), Px(500)});
  m_cancelFlag = 0;
  m_started = GetTickCount();
  SetTimer(Hwnd(), kClockTimer, 1000, nullptr);
  UpdateClock();
  // Started last, once every control the jobs write to exists.
  m_runner.Start();
}

std::string CProgressDlg::FoundText() const {
  wchar_t text[128] = L"";
  GetWindowTextW(m_found, text, 128);
  return Utf8Of(text);
}

void CProgressDlg::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    m_jobs.push_back(std::move(job));
  }
  // Posted after the lock is released; since RunJobs drains the whole queue, a message that finds
  // it empty does nothing.
  PostMessageW(Hwnd(), kRunJobsMessage, 0, 0);
}

void CProgressDlg::RunJobs() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> lock(m_jobsMutex);
      // The lock covers only the pop, so a job runs unlocked and may queue further jobs.
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

void CProgressDlg::StopScan() {
  // A finished scan keeps its flag; otherwise the flag is set so the scan thread stops.
  m_cancelFlag = m_finished ? m_cancelFlag.load() : 1u;
  m_updates.Detach();
  // Jobs still queued only release their senders.
  RunJobs();
  // The thread is joined last; the timer is killed only while the window still exists.
  m_runner.Join();
  if (Hwnd() != nullptr) KillTimer(Hwnd(), kClockTimer);
}

void CProgressDlg::UpdateClock() {
  // DWORD subtraction stays correct across one wrap of the tick count.
  const double seconds = (GetTickCount() - m_started) / 1000.0;
  // Position and range are given relative to m_low, with negatives clamped to 0.
  m_rate.Sample(seconds, static_cast<uint64_t>(std::max(0, m_position - m_low)),
                static_cast<uint64_t>(std::max(0, m_high - m_low)));
  SetText(m_clock, ScanClockText(seconds, m_rate.SecondsLeft()));
}

void CProgressDlg::SetPhase(ScanPhase phase) {
  m_phase = phase;
  const std::string title = ScanPhaseText(phase, m_session.volumeLabel, ReasonLanguage::Chinese);
  m_updates.Send([this, title] { SetWindowTextW(Hwnd(), WideOf(title).c_str()); });
}

void CProgressDlg::SetProgress(uint64_t done, uint64_t total) {
  // The bar counts in int: the counts are scaled down until the total fits.
  const CProgressScale scale(total);
  const int high = static_cast<int>(std::min<uint32_t>(scale(total), INT32_MAX));
  const int value = static_cast<int>(std::min<uint32_t>(scale(done), INT32_MAX));
  const std::string percent = ScanPercentText(done, total, m_phase);
  // Values are captured by copy, so the job needs nothing from the scan thread when it runs.
  m_updates.Send([this, high, value, percent] {
    // The range is sent only when it changes.
    if (m_low != 0 || m_high != high) SendMessageW(m_bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(high));
    m_low = 0;
    m_high = high;
    m_position = value;
    SendMessageW(m_bar, PBM_SETPOS, static_cast<WPARAM>(m_position), 0);
    SetText(m_percent, percent);
  });
}

void CProgressDlg::SetFound(uint32_t files) {
  const std::string text = ScanFoundText(files, ReasonLanguage::Chinese);
  m_updates.Send([this, text] { SetText(m_found, text); });
}

void CProgressDlg::OnOK() {
  m_updates.Send([this] {
    // Set on the window's thread before End, so StopScan then leaves the cancel flag alone.
    m_finished = true;
    UpdateClock();
    End(kIdOk);
  });
}

void CProgressDlg::OnStopped() {
  const std::string caption = kScanStoppedCaption, text = kScanStoppedText;
  // When Send returns false, the message is stored under m_lateMutex for LateMessage instead of
  // being shown.
  if (m_updates.Send([this, caption, text] { ShowMessageBox(Hwnd(), text, caption); })) return;
  std::lock_guard<std::mutex> lock(m_lateMutex);
  m_lateMessage = std::make_pair(caption, text);
}

std::optional<std::pair<std::string, std::string>> CProgressDlg::LateMessage() const {
  std::lock_guard<std::mutex> lock(m_lateMutex);
  return m_lateMessage;
}

void CProgressDlg::OnCommand(int id, int code, HWND control) {
  if (id == IDCANCEL) {
    // Ends at once; the thread is stopped and joined when the window goes.
    m_cancelFlag = 1;
    End(kIdCancel);
    return;
  }
  // Enter must not end the step while the scan is still writing its results.
  if (id == IDOK) return;
  CWinDialog::OnCommand(id, code, control);
}

bool CProgressDlg::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT* result) {
  if (message == kRunJobsMessage) {
    RunJobs();
    *result = 0;
    return true;
  }
  // The clock timer refreshes the clock text; returning false hands other messages back to the
  // base dialog.
  if (message == WM_TIMER && wParam == kClockTimer) {
    UpdateClock();
    *result = 0;
    return true;
  }
  return false;
}
