/*
 * Looks for the user's guide in a fixed list of places and, when one exists, puts a clickable
 * label linking to it on the parent; with no guide, no label is made.
 */
#include "ui/GuideLink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include "ui/Palette.h"

QString FindUserGuide() {
  const QDir program(QCoreApplication::applicationDirPath());
  // Candidates are tried in order: beside the program, then the folder above it, then a system
  // documentation folder. The first that is a regular file is returned in canonical form.
  for (const QString& candidate : {program.filePath("README.md"), program.filePath("../README.md"),
                                   QString("/usr/share/doc/marovi/README.md")}) {
    if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).canonicalFilePath();
  }
  return {};
}

QLabel* AddGuideLink(QWidget* parent, QPoint at) {
  const QString guide = FindUserGuide();
  if (guide.isEmpty()) return nullptr;
  auto* link = new QLabel(parent);
  link->setObjectName("guideLink");
  link->setText(QString("<a href=\"%1\" style=\"color:%2\">%3</a>")
                    .arg(QUrl::fromLocalFile(guide).toString(), Palette::kInstruction.name(),
                         QString::fromUtf8("帮助: 使用说明")));
  link->setToolTip(QDir::toNativeSeparators(guide));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // Clicking the link hands the file URL to the desktop's handler rather than opening it in the
  // label.
  QObject::connect(link, &QLabel::linkActivated, link, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
  link->adjustSize();
  // Where the painted lines stand: at is their baseline.
  link->move(at.x(), at.y() - link->fontMetrics().ascent());
  return link;
}
