/*
 * Builds the mode-choice step over a ScanSession it writes into. The list of mode paragraphs sets
 * session.recoveryMode as its selection changes, and the dialog ends with kIdOk on a double-click,
 * or on the next button once a mode is chosen. A second button opens a saved scan into the same
 * session and ends the dialog with kIdOpenSaved. Resize rules keep the list filling the dialog,
 * the open button on the right edge and the next button centred.
 */
#include "ui/SelOneDlg.h"

#include <memory>

#include <QFileDialog>
#include <QPushButton>

#include "app/ReasonTexts.h"
#include "app/SavedScan.h"
#include "app/ScanSession.h"
#include "app/Wizard.h"
#include "app/WizardTexts.h"
#include "ui/Artwork.h"
#include "ui/GuideLink.h"
#include "ui/MessageBoxes.h"
#include "ui/Palette.h"


CSelOneDlg::CSelOneDlg(ScanSession& session, QWidget* parent)
    : CResizeDialog(parent, 490, 346, true), m_session(session) {
  setObjectName("CSelOneDlg");
  // Cleared on every construction, so OnNext refuses until a mode is picked in this dialog.
  m_session.recoveryMode = ModeNone;
  AddGuideLink(this, QPoint(200, 50));
  AddPaintedText(30, 100, QString::fromUtf8("1.请用鼠标双击选择最适合的恢复模式"));

  m_modeImages.push_back(Artwork::ModeIcon());
  // Once made, the list belongs to the dialog; without it only cancelling remains.
  auto list = std::make_unique<CHTMLListCtrl>();
  // If Create fails the unique_ptr deletes the list, m_modeList stays null and its resize rule
  // below is skipped.
  if (list->Create(this, QRect(QPoint(28, 118), QPoint(709, 539)))) {
    m_modeList = list.release();
    m_modeList->SetImageList(&m_modeImages);
    m_modeList->SetStyle(StyleBorder | StyleImages);
    for (const ModeParagraph& mode : kModeParagraphs) {
      // Every item uses image 0 and carries its mode as data, which OnNotify copies into the
      // session.
      const int n = m_modeList->InsertItem(QString::fromUtf8(mode.markup), 0, ItemTypeMarkup, kModeParagraphHeight);
      if (HTMLListItem* item = m_modeList->GetItem(n)) item->data = mode.mode;
    }
    m_modeList->SetNotifyHandler([this](const RichListNotify& n) { OnNotify(n); });
  }

  m_next = MakeMarkupButton(this, "next", QRect(DluX(217), DluY(14), DluX(50), DluY(41)), Palette::kNextCaption,
                            Artwork::NextButton());
  connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });

  m_openSaved = new QPushButton(QString::fromUtf8("打开扫描结果..."), this);
  m_openSaved->setObjectName("openSaved");
  m_openSaved->setAutoDefault(false);
  m_openSaved->setGeometry(709 - 150, 84, 150, 26);
  m_openSaved->setEnabled(CanSaveScans());
  // The default asks with a file dialog; an empty result, as on cancel, leaves the dialog
  // unchanged.
  chooseScanFile = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QString::fromUtf8("打开扫描结果"), QString(),
                                        QString::fromUtf8("扫描结果 (*.scan);;所有文件 (*)"));
  };
  connect(m_openSaved, &QPushButton::clicked, this, [this] {
    const QString path = chooseScanFile(this);
    if (path.isEmpty()) return;
    std::string error;
    // A failed open shows the reason in Chinese and keeps the dialog open; only success ends it.
    if (!OpenSavedScan(m_session, path.toStdString(), &error)) {
      ShowMessageBox(this, QString::fromUtf8("无法打开扫描结果: ") + QString::fromStdString(ReasonInChinese(error)));
      return;
    }
    done(kIdOpenSaved);
  });

  if (m_modeList) AddResizeRule(m_modeList, {0, 0, 1, 1});
  AddResizeRule(m_openSaved, {1, 0, 1, 0});
  // On a small screen it keeps clear of the help line.
  AddResizeRule(m_next, {0.5, 0, 0.5, 0, true});
}

void CSelOneDlg::OnNotify(const RichListNotify& n) {
  // A selection change to no item (-1) keeps the mode chosen before. A double-click ends the step
  // directly, without going through OnNext.
  if (n.code == NotifySelectionChanged && n.item != -1) m_session.recoveryMode = n.data;
  if (n.code == NotifyDoubleClick) done(kIdOk);
}

void CSelOneDlg::OnNext() {
  if (m_session.recoveryMode == ModeNone) {
    ShowMessageBox(this, QString::fromUtf8("请先选择最适合的恢复模式"));
    return;
  }
  done(kIdOk);
}
