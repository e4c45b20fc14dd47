#include "dialogs/AboutBox.h"

#include <QEvent>
#include <QTextBlockFormat>
#include <QTextCursor>

#include "dialogs/AboutBanner.h"
#include "platform/CenterOnScreen.h"
#include "state/GlobalState.h"
#include "ui_AboutBox.h"

AboutBox* TheAboutBox = nullptr;

namespace {

const QColor kMemoBackground(224, 224, 224);
constexpr int kFontPixels = 11;

constexpr int kDocumentMargin = 2;
constexpr int kGapHeight = 7;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Lines are centred, and each fits the box's width at this face. (A text layout centres only lines
// it may wrap, so a much wider face would wrap a line rather than cut it.) The empty lines between
// the groups are half a line high, so all twelve lines fit the box at its size.
QTextBlockFormat LineFormat(bool isGap) {
  QTextBlockFormat format;
  format.setAlignment(Qt::AlignHCenter);
  if (isGap) format.setLineHeight(kGapHeight, QTextBlockFormat::FixedHeight);
  return format;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent), ui(new Ui::AboutBox) {
  ui->setupUi(this);
  ApplyLook();
  connect(ui->Button1, &QPushButton::clicked, this, &AboutBox::Button1Click);
  CenterOnScreen(this);
}

AboutBox::~AboutBox() { delete ui; }

// A title bar without buttons, above every other window, a fixed size.
void AboutBox::ApplyLook() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(260, 235);
  // The face the box was laid out for; fontconfig puts the nearest sans face in its place.
  QFont small("MS Sans Serif");
  small.setStyleHint(QFont::SansSerif);
  small.setPixelSize(kFontPixels);
  setFont(small);

  QPalette panel = ui->Panel1->palette();
  panel.setColor(QPalette::Window, Qt::white);
  ui->Panel1->setPalette(panel);
  QPalette memo = ui->Memo1->palette();
  memo.setColor(QPalette::Base, kMemoBackground);
  memo.setColor(QPalette::Window, kMemoBackground);
  ui->Memo1->setPalette(memo);
  ui->Memo1->document()->setDocumentMargin(kDocumentMargin);
}

QStringList AboutBox::AboutLines() {
  return {
      "Lumbra " + Text(Global.VersionText) + " © 2026 команда Lumbra",
      "",
      "Интерфейс между Арвидом и проигрывателем.",
      "",
      "Команда Lumbra",
      "",
      "Музыка с видеолент Арвида",
      "и с дисков компьютера",
      "через внешний проигрыватель",
      "",
      Global.ArvidMissing != 0 ? QStringLiteral("Arvid не установлен") : Text(ArvidShownName()) + " © KSI",
      "Проигрыватель: " + Text(PlayerShownName()),
  };
}

// The lines are rebuilt whenever the box is shown or becomes active again, so a player found
// since the last time shows its version.
void AboutBox::FormActivate() {
  ui->Memo1->clear();
  QTextCursor cursor(ui->Memo1->document());
  const QStringList lines = AboutLines();
  for (qsizetype line = 0; line < lines.size(); ++line) {
    if (line > 0) cursor.insertBlock();
    cursor.setBlockFormat(LineFormat(lines[line].isEmpty()));
    cursor.insertText(lines[line]);
  }
  ui->Memo1->moveCursor(QTextCursor::Start);
  ui->Button1->setFocus();
}

// The banner is drawn for the screen the box opens on, so it is sharp there.
void AboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui->Image1->setPixmap(AboutBanner(devicePixelRatioF()));
  FormActivate();
}

void AboutBox::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void AboutBox::Button1Click() { hide(); }
