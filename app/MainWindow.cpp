#include "app/Unit1.h"

#include <QApplication>
#include <QDrag>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "app/Form1View.h"
#include "app/ProgramIcon.h"
#include "catalogue/Unit7.h"
#include "platform/CenterOnScreen.h"
#include "platform/ClickingButton.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "playback/PlayState.h"
#include "playback/Transport.h"
#include "playlist/LedDisplay.h"
#include "playlist/PlaylistModel.h"
#include "playlist/StringGrid.h"
#include "playlist/TapeFiles.h"
#include "state/GlobalState.h"
#include "ui_Unit1.h"
#include "winamp/PlayerLink.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kTitleTimerMs = 173;
constexpr int kWindowFontPixels = 11;
constexpr std::array<int, kShownFields> kLayoutColumnWidths = {83, 27, 132, 51, 51, 28};
const std::array<const char*, kShownFields> kHeaderCaptions = {
    "Название", "Тип", "Путь", "Носитель", "Размер", "+/-"};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::TForm1),
      Timer1(new QTimer(this)),
      list_(new PlaylistModel(this)),
      playView_(std::make_unique<Form1View>(*this)),
      transport_(new Transport(*list_, *playView_, this)) {
  ui->setupUi(this);
  Grid()->SetList(list_);
  SetFonts();
  Timer1->setInterval(kTitleTimerMs);
  SetPictures();
  PaintValueFieldsButtonFace();
  ConnectHandlers();
  FormCreate();
}

TForm1::~TForm1() { delete ui; }

StringGrid* TForm1::Grid() const { return ui->StringGrid; }

void TForm1::FormCreate() {
  // The tool bar needs more width than the layout file gives the window; centre it at the size
  // it will show at, not at the one it grows out of on show.
  resize(size().expandedTo(minimumSizeHint()));
  CenterOnScreen(this);
  ResetPlayState();
  for (int column = 0; column < kShownFields; ++column)
    Grid()->SetColWidth(column, kLayoutColumnWidths[column]);
}

// The system's sans face at the small size the window is laid out for. The grid has a style
// sheet of its own, which stops fonts from reaching it and its header, so they get it directly.
void TForm1::SetFonts() {
  QFont windowFont = QApplication::font();
  windowFont.setPixelSize(kWindowFontPixels);
  setFont(windowFont);
  Grid()->setFont(windowFont);
  Grid()->horizontalHeader()->setFont(windowFont);
}

// The copy panel's value fields read as labels: borderless, in the button-face colour.
void TForm1::PaintValueFieldsButtonFace() {
  for (QLineEdit* field : {ui->ShowFileName, ui->CurSize, ui->TotSize, ui->Err1, ui->Err2, ui->Err3,
                           ui->NumRetry, ui->MaxRetry, ui->ZeroSectors}) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
  }
}

void TForm1::SetPictures() {
  setWindowIcon(ProgramIcon());
  const std::pair<QToolButton*, Glyph> glyphs[] = {
      {ui->DrivesButton, Glyph::Drives}, {ui->TapesButton, Glyph::Tapes},
      {ui->UpButton, Glyph::Up},         {ui->DownButton, Glyph::Down},
      {ui->TopButton, Glyph::Top},       {ui->BottomButton, Glyph::Bottom},
      {ui->DeleteButton, Glyph::Delete}, {ui->OffButton, Glyph::Off},
      {ui->Play, Glyph::Play},           {ui->Stop, Glyph::Stop},
      {ui->Next, Glyph::Next},           {ui->PauseButton, Glyph::Pause},
  };
  for (const auto& [button, glyph] : glyphs) SetButtonGlyph(*button, glyph);
  led_ = std::make_unique<LedDisplay>(
      ui->Panel3,
      std::array<QLabel*, LedDisplay::kPositions>{ui->Digit1, ui->Digit2, ui->Digit3, ui->Digit4,
                                                  ui->Digit5, ui->Digit6},
      ui->Blinks);
}

void TForm1::ConnectHandlers() {
  const std::pair<QToolButton*, void (TForm1::*)()> buttons[] = {
      {ui->DrivesButton, &TForm1::DrivesButtonClick}, {ui->TapesButton, &TForm1::TapesButtonClick},
      {ui->UpButton, &TForm1::UpButtonClick},
      {ui->DownButton, &TForm1::DownButtonClick},     {ui->TopButton, &TForm1::TopButtonClick},
      {ui->BottomButton, &TForm1::BottomButtonClick}, {ui->DeleteButton, &TForm1::DeleteButtonClick},
      {ui->OffButton, &TForm1::OffButtonClick},       {ui->Play, &TForm1::PlayClick},
      {ui->Stop, &TForm1::StopClick},                 {ui->Next, &TForm1::NextClick},
      {ui->PauseButton, &TForm1::PauseButtonClick},
  };
  for (const auto& [button, handler] : buttons) connect(button, &QToolButton::clicked, this, handler);

  const std::pair<QAction*, void (TForm1::*)()> items[] = {
      {ui->DiskSearchMn, &TForm1::DrivesButtonClick}, {ui->TapeSearchMn, &TForm1::TapesButtonClick},
      {ui->OpenListMn, &TForm1::OpenListMnClick},
      {ui->SaveListMn, &TForm1::SaveListMnClick},     {ui->SaveListAsMn, &TForm1::SaveListAsMnClick},
      {ui->N8, &TForm1::OffButtonClick},              {ui->N9, &TForm1::UpButtonClick},
      {ui->N10, &TForm1::DownButtonClick},            {ui->N12, &TForm1::TopButtonClick},
      {ui->N13, &TForm1::BottomButtonClick},          {ui->N14, &TForm1::DeleteButtonClick},
      {ui->N5, &TForm1::N5Click},                     {ui->About, &TForm1::AboutClick},
      {ui->N6, &TForm1::UpButtonClick},               {ui->N15, &TForm1::DownButtonClick},
      {ui->N16, &TForm1::TopButtonClick},             {ui->N17, &TForm1::BottomButtonClick},
      {ui->N20, &TForm1::DeleteButtonClick},          {ui->AllTapesSearchMn, &TForm1::AllTapesSearchMnClick},
  };
  for (const auto& [item, handler] : items) connect(item, &QAction::triggered, this, handler);

  ConnectTransportGroup();
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();  // the running title's clock ticks for the window's whole life
  connect(Grid(), &StringGrid::Click, this, &TForm1::StringGridClick);
  connect(Grid(), &StringGrid::MouseDown, this, &TForm1::StringGridMouseDown);
  connect(Grid(), &StringGrid::FilesDropped, this, &TForm1::StringGridDrop);
  connect(Grid(), &QWidget::customContextMenuRequested, this, &TForm1::ShowGridPopup);
  connect(ui->HidePn, &QPushButton::clicked, this, &TForm1::HidePnClick);
  ui->PanelCopyTape->installEventFilter(this);
}

// The four transport buttons are one group in which at most one is down: pressing one sets the
// others up, pressing a down one again sets it up.
void TForm1::ConnectTransportGroup() {
  const std::array<QToolButton*, 4> group = {ui->Play, ui->Stop, ui->Next, ui->PauseButton};
  for (QToolButton* button : group) {
    platform::MakeAccessibleActionClick(button);
    connect(button, &QToolButton::toggled, this, [group, button](bool down) {
      if (!down) return;
      for (QToolButton* other : group)
        if (other != button) other->setChecked(false);
    });
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TForm1::FormShow() {
  QCoreApplication::setApplicationName(QString::fromStdString(Global.ProgramName));
  for (int column = 0; column < kShownFields; ++column)
    List().SetCells(column, 0, QString::fromUtf8(kHeaderCaptions[column]));
  ui->Play->setEnabled(true);
  ui->Stop->setEnabled(false);
  GridSetup();
  TabloOff();
  Global.ListFileName.clear();
  if (Global.ArvidMissing == 1) ui->TapesButton->setEnabled(false);
  ui->AllTapesSearchMn->setEnabled(Global.ArvidMissing == 0);
  ui->StatusBar1->SetText(QStringLiteral("Ожидание команды..."));
  setWindowTitle(windowTitle() + ' ' + QString::fromStdString(Global.VersionText) + ' ' +
                 " = Arvid " + QString::fromStdString(Global.Arvid.ArvidVersion) + " + WinAmp " +
                 QString::fromStdString(Global.WinAmpVersion));
  raise();
  activateWindow();
  Player().ClearList(Global.WinAmpWnd);
}

void TForm1::Tablo(int first, int second, int dots) { led_->Show(first, second, dots); }

void TForm1::TabloOff() { led_->Off(); }

void TForm1::TabloCurrentRow() { led_->ShowCurrentRow(List()); }

void TForm1::GridSetup() { Grid()->LayOutColumns(); }

void TForm1::SetListCommandsEnabled(bool enabled) {
  for (QToolButton* button : {ui->DrivesButton, ui->UpButton, ui->DownButton, ui->TopButton,
                              ui->BottomButton, ui->DeleteButton})
    button->setEnabled(enabled);
  ui->TapesButton->setEnabled(enabled && Global.ArvidMissing == 0);
  for (QAction* item : {ui->DiskSearchMn, ui->TapeSearchMn, ui->OpenListMn, ui->SaveListMn,
                        ui->SaveListAsMn, ui->N9, ui->N10, ui->N12, ui->N13, ui->N14, ui->N6,
                        ui->N15, ui->N16, ui->N17, ui->N20})
    item->setEnabled(enabled);
}

void TForm1::StringGridClick() { TabloCurrentRow(); }

// A press of any button makes the row under it current, so the popup acts on that row; a left
// press with Shift or Ctrl keeps the range the grid has just selected.
void TForm1::StringGridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                 const QPoint& point) {
  const int row = Grid()->RowAt(point);
  if (row <= 0) return;
  const bool extendsRange =
      button == Qt::LeftButton && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
  if (!extendsRange) List().SetRow(row);
}

void TForm1::ShowGridPopup(const QPoint& point) {
  ui->SGPopup->popup(Grid()->viewport()->mapToGlobal(point));
}

void TForm1::HidePnClick() { ui->PanelCopyTape->hide(); }

// The window and its index are made at the first search and kept for the session.
void TForm1::AllTapesSearchMnClick() {
  if (Form7 == nullptr) {
    Form7 = new TForm7(this);
    Form7->SetCataloguesFree([this] { return ListTakesFiles(); });
    connect(Form7, &TForm7::FilesChosen, this, &TForm1::AddFoundTapeFiles);
  }
  Form7->show();
  Form7->raise();
  Form7->activateWindow();
}

// The search window stays open during a run, when the list commands are off: its files wait.
void TForm1::AddFoundTapeFiles(const std::vector<ChosenTapeFiles>& groups) {
  if (!ListTakesFiles()) {
    platform::ShowMessageBox(
        "Список воспроизведения занят: файлы добавляются, когда воспроизведение закончится.",
        "Внимание!", platform::Buttons::Ok);
    return;
  }
  bool added = false;
  for (const ChosenTapeFiles& group : groups)
    added = AddTapeFiles(List(), group.Files, group.Tape) || added;
  if (!added) return;
  GridSetup();
  TabloCurrentRow();
}

// The copy panel can be picked up like a dragged object, but nothing accepts the drop, so it
// stays where it is.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ui->PanelCopyTape) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    copyPanelPressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  } else if (event->type() == QEvent::MouseMove) {
    const auto* move = static_cast<QMouseEvent*>(event);
    const int distance = (move->position().toPoint() - copyPanelPressedAt_).manhattanLength();
    if ((move->buttons() & Qt::LeftButton) && distance >= QApplication::startDragDistance()) {
      DragCopyPanel();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::DragCopyPanel() {
  auto* drag = new QDrag(ui->PanelCopyTape);
  drag->setMimeData(new QMimeData);
  drag->exec(Qt::MoveAction);
}
