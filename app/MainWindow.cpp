#include "app/MainWindow.h"

#include <QApplication>
#include <QDrag>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "app/MainWindowView.h"
#include "app/ProgramIcon.h"
#include "catalogue/TapeSearchWindow.h"
#include "platform/CenterOnScreen.h"
#include "platform/ClickingButton.h"
#include "platform/MessageBox.h"
#include "platform/Pictures.h"
#include "playback/PlayState.h"
#include "playback/SeekBar.h"
#include "playback/Transport.h"
#include "playlist/LedDisplay.h"
#include "playlist/PlaylistModel.h"
#include "playlist/StringGrid.h"
#include "playlist/TapeFiles.h"
#include "state/GlobalState.h"
#include "ui_MainWindow.h"
#include "player/PlayerLink.h"

MainWindow* TheMainWindow = nullptr;

namespace {

constexpr int kTitleTimerMs = 173;
constexpr int kWindowFontPixels = 11;
constexpr std::array<int, kShownFields> kLayoutColumnWidths = {83, 27, 132, 51, 51, 28, 70};
const std::array<const char*, kShownFields> kHeaderCaptions = {
    "Название", "Тип", "Путь", "Носитель", "Размер", "+/-", "Имя ленты"};

// "Lumbra 0.7b = Arvid 2.0 + mpv 0.35.1": what plays the music, and without Arvid the player
// alone.
QString TitleWithVersions(const QString& program) {
  QStringList parts;
  if (const std::string arvid = ArvidShownName(); !arvid.empty()) parts << QString::fromStdString(arvid);
  parts << QString::fromStdString(PlayerShownName());
  return program + ' ' + QString::fromStdString(Global.VersionText) + " = " + parts.join(" + ");
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::MainWindow),
      Timer1(new QTimer(this)),
      list_(new PlaylistModel(this)),
      playView_(std::make_unique<MainWindowView>(*this)),
      transport_(new Transport(*list_, *playView_, this)) {
  ui->setupUi(this);
  SeekBar1 = new SeekBar(ui->StatusBar1);
  ui->StatusBar1->addPermanentWidget(SeekBar1);
  Grid()->SetList(list_);
  SetFonts();
  Timer1->setInterval(kTitleTimerMs);
  SetPictures();
  PaintValueFieldsButtonFace();
  ConnectHandlers();
  FormCreate();
}

MainWindow::~MainWindow() { delete ui; }

StringGrid* MainWindow::Grid() const { return ui->StringGrid; }

void MainWindow::FormCreate() {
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
void MainWindow::SetFonts() {
  QFont windowFont = QApplication::font();
  windowFont.setPixelSize(kWindowFontPixels);
  setFont(windowFont);
  Grid()->setFont(windowFont);
  Grid()->horizontalHeader()->setFont(windowFont);
}

// The copy panel's value fields read as labels: borderless, in the button-face colour.
void MainWindow::PaintValueFieldsButtonFace() {
  for (QLineEdit* field : {ui->ShowFileName, ui->CurSize, ui->TotSize, ui->Err1, ui->Err2, ui->Err3,
                           ui->NumRetry, ui->MaxRetry, ui->ZeroSectors}) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
  }
}

void MainWindow::SetPictures() {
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

void MainWindow::ConnectHandlers() {
  const std::pair<QToolButton*, void (MainWindow::*)()> buttons[] = {
      {ui->DrivesButton, &MainWindow::DrivesButtonClick}, {ui->TapesButton, &MainWindow::TapesButtonClick},
      {ui->UpButton, &MainWindow::UpButtonClick},
      {ui->DownButton, &MainWindow::DownButtonClick},     {ui->TopButton, &MainWindow::TopButtonClick},
      {ui->BottomButton, &MainWindow::BottomButtonClick}, {ui->DeleteButton, &MainWindow::DeleteButtonClick},
      {ui->OffButton, &MainWindow::OffButtonClick},       {ui->Play, &MainWindow::PlayClick},
      {ui->Stop, &MainWindow::StopClick},                 {ui->Next, &MainWindow::NextClick},
      {ui->PauseButton, &MainWindow::PauseButtonClick},
  };
  for (const auto& [button, handler] : buttons) connect(button, &QToolButton::clicked, this, handler);

  const std::pair<QAction*, void (MainWindow::*)()> items[] = {
      {ui->DiskSearchMn, &MainWindow::DrivesButtonClick}, {ui->TapeSearchMn, &MainWindow::TapesButtonClick},
      {ui->OpenListMn, &MainWindow::OpenListMnClick},
      {ui->SaveListMn, &MainWindow::SaveListMnClick},     {ui->SaveListAsMn, &MainWindow::SaveListAsMnClick},
      {ui->N8, &MainWindow::OffButtonClick},              {ui->N9, &MainWindow::UpButtonClick},
      {ui->N10, &MainWindow::DownButtonClick},            {ui->N12, &MainWindow::TopButtonClick},
      {ui->N13, &MainWindow::BottomButtonClick},          {ui->N14, &MainWindow::DeleteButtonClick},
      {ui->N5, &MainWindow::N5Click},                     {ui->About, &MainWindow::AboutClick},
      {ui->N6, &MainWindow::UpButtonClick},               {ui->N15, &MainWindow::DownButtonClick},
      {ui->N16, &MainWindow::TopButtonClick},             {ui->N17, &MainWindow::BottomButtonClick},
      {ui->N20, &MainWindow::DeleteButtonClick},          {ui->AllTapesSearchMn, &MainWindow::AllTapesSearchMnClick},
      {ui->PlayPauseMn, &MainWindow::PlayPauseClick},     {ui->PlayRowMn, &MainWindow::PlayRowClick},
  };
  for (const auto& [item, handler] : items) connect(item, &QAction::triggered, this, handler);

  ConnectTransportGroup();
  connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  Timer1->start();  // the running title's clock ticks for the window's whole life
  // The keypad's Enter plays the row as the main one does.
  ui->PlayRowMn->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  connect(Grid(), &StringGrid::DoubleClick, this, &MainWindow::PlayRowClick);
  connect(Grid(), &StringGrid::Click, this, &MainWindow::StringGridClick);
  connect(Grid(), &StringGrid::MouseDown, this, &MainWindow::StringGridMouseDown);
  connect(Grid(), &StringGrid::FilesDropped, this, &MainWindow::StringGridDrop);
  connect(Grid(), &QWidget::customContextMenuRequested, this, &MainWindow::ShowGridPopup);
  connect(ui->HidePn, &QPushButton::clicked, this, &MainWindow::HidePnClick);
  connect(ui->CassetteInBtn, &QPushButton::clicked, this, &MainWindow::CassetteInClick);
  connect(ui->CassettePassBtn, &QPushButton::clicked, this, &MainWindow::CassettePassClick);
  ui->PanelCopyTape->installEventFilter(this);
}

// The four transport buttons are one group in which at most one is down: pressing one sets the
// others up, pressing a down one again sets it up.
void MainWindow::ConnectTransportGroup() {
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

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void MainWindow::FormShow() {
  QCoreApplication::setApplicationName(QString::fromStdString(Global.ProgramName));
  for (int column = 0; column < kShownFields; ++column)
    List().SetCells(column, 0, QString::fromUtf8(kHeaderCaptions[column]));
  ui->Play->setEnabled(true);
  ui->Stop->setEnabled(false);
  GridSetup();
  LedOff();
  Global.ListFileName.clear();
  if (Global.ArvidMissing == 1) ui->TapesButton->setEnabled(false);
  ui->AllTapesSearchMn->setEnabled(Global.ArvidMissing == 0);
  ui->StatusBar1->SetText(QStringLiteral("Ожидание команды..."));
  setWindowTitle(TitleWithVersions(windowTitle()));
  raise();
  activateWindow();
  Player().ClearList(Global.PlayerInUse);
}

void MainWindow::LedShow(int first, int second, int dots) { led_->Show(first, second, dots); }

void MainWindow::LedOff() { led_->Off(); }

void MainWindow::LedShowCurrentRow() { led_->ShowCurrentRow(List()); }

void MainWindow::GridSetup() { Grid()->LayOutColumns(); }

void MainWindow::SetListCommandsEnabled(bool enabled) {
  for (QToolButton* button : {ui->DrivesButton, ui->UpButton, ui->DownButton, ui->TopButton,
                              ui->BottomButton, ui->DeleteButton})
    button->setEnabled(enabled);
  ui->TapesButton->setEnabled(enabled && Global.ArvidMissing == 0);
  for (QAction* item : {ui->DiskSearchMn, ui->TapeSearchMn, ui->OpenListMn, ui->SaveListMn,
                        ui->SaveListAsMn, ui->N9, ui->N10, ui->N12, ui->N13, ui->N14, ui->N6,
                        ui->N15, ui->N16, ui->N17, ui->N20})
    item->setEnabled(enabled);
  // A run mounts its tape next: the search's reading of catalogues must be over by then.
  if (!enabled && TheTapeSearch != nullptr) TheTapeSearch->HoldCatalogues();
}

void MainWindow::StringGridClick() { LedShowCurrentRow(); }

// A press of any button makes the row under it current, so the popup acts on that row; a left
// press with Shift or Ctrl keeps the range the grid has just selected.
void MainWindow::StringGridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                 const QPoint& point) {
  const int row = Grid()->RowAt(point);
  if (row <= 0) return;
  const bool extendsRange =
      button == Qt::LeftButton && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
  if (!extendsRange) List().SetRow(row);
}

void MainWindow::ShowGridPopup(const QPoint& point) {
  ui->SGPopup->popup(Grid()->viewport()->mapToGlobal(point));
}

void MainWindow::HidePnClick() { ui->PanelCopyTape->hide(); }

void MainWindow::CassetteInClick() { PlayState.CassetteWord = CassetteIsIn; }

void MainWindow::CassettePassClick() { PlayState.CassetteWord = CassettePassed; }

// The window and its index are made at the first search and kept for the session.
void MainWindow::AllTapesSearchMnClick() {
  if (TheTapeSearch == nullptr) {
    TheTapeSearch = new TapeSearchWindow(this);
    TheTapeSearch->SetCataloguesFree([this] { return ListTakesFiles(); });
    connect(TheTapeSearch, &TapeSearchWindow::FilesChosen, this, &MainWindow::AddFoundTapeFiles);
  }
  TheTapeSearch->show();
  TheTapeSearch->raise();
  TheTapeSearch->activateWindow();
}

// The search window stays open during a run, when the list commands are off: its files wait.
void MainWindow::AddFoundTapeFiles(const std::vector<ChosenTapeFiles>& groups) {
  if (!ListTakesFiles()) {
    // Said beside the run, which a modal box would hold until answered.
    platform::ShowNotice(
        "Список воспроизведения занят: файлы добавляются, когда воспроизведение закончится.",
        "Внимание!");
    return;
  }
  bool added = false;
  for (const ChosenTapeFiles& group : groups)
    added = AddTapeFiles(List(), group.Files, group.Tape) || added;
  if (!added) return;
  GridSetup();
  LedShowCurrentRow();
}

// The copy panel can be picked up like a dragged object, but nothing accepts the drop, so it
// stays where it is.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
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

void MainWindow::DragCopyPanel() {
  auto* drag = new QDrag(ui->PanelCopyTape);
  drag->setMimeData(new QMimeData);
  drag->exec(Qt::MoveAction);
}
