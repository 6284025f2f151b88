#pragma once
// "使用说明": a link to the user's guide shipped with the program (the
// README beside it), where the support line of the wizard stands. With no
// guide beside the program, no link: a line that leads nowhere helps nobody.

#include <QPoint>
#include <QString>

class QLabel;
class QWidget;

// The guide beside the program, or in the folder above it (a build tree); empty when there is none.
QString FindUserGuide();
// The link at a point of the parent's client area; null without a guide.
QLabel* AddGuideLink(QWidget* parent, QPoint at);
