#pragma once
// The main window. Its handlers live in the folders of the subsystems they belong to: the play
// list's in playlist/, the play engine's in playback/, the dialogs' in dialogs/.
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

#include "state/TapeSelectionEntry.h"

namespace Ui { class MainWindow; }

class LedDisplay;
class PlaylistModel;
class PlayView;
class SeekBar;
class Transport;
class QFileDialog;
class QTimer;
class StringGrid;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The LED counter: first on the left, second on the right, the separator lit when dots != 0.
  void LedShow(int first, int second, int dots);
  void LedOff();
  // The counter shows the list's current row and its number of entries.
  void LedShowCurrentRow();
  // Lays out the column widths from the settings and the texts in the grid.
  void GridSetup();
  StringGrid* Grid() const;
  // The play list the grid shows.
  PlaylistModel& List() const { return *list_; }
  // Play, Stop, Next, Pause and Off.
  Transport& PlayTransport() const { return *transport_; }
  // The list commands (buttons and menu items) all at once; the tape command stays off without
  // the Arvid software.
  void SetListCommandsEnabled(bool enabled);
  // The list commands are on: no run holds the list.
  bool ListTakesFiles() const;
  // Before another list takes the list's place: true when it may, the user asked first when the
  // list holds changes not saved to its file (Да saves them, Нет drops them, Отмена keeps the
  // list as it is).
  bool MayReplaceList();
  // Appends rows for music files on disk, as the disk search does, and lays the grid out anew;
  // false when none was added.
  bool AppendDiskFiles(const QStringList& files);

  // The widgets, for the handlers in the other folders.
  Ui::MainWindow* ui;
  QTimer* Timer1;
  // Beside the status line: the track's position and the volume.
  SeekBar* SeekBar1;

 public slots:
  // playback/
  void PlayClick();
  void StopClick();
  void NextClick();
  void PauseButtonClick();
  void OffButtonClick();
  // Space: Play, or Pause while a run plays.
  void PlayPauseClick();
  // Enter and a double click: play from the current row, the run that plays stopped first.
  void PlayRowClick();
  void Timer1Timer();
  // dialogs/
  void N5Click();
  void AboutClick();
  // playlist/
  void DrivesButtonClick();
  void TapesButtonClick();
  void UpButtonClick();
  void DownButtonClick();
  void TopButtonClick();
  void BottomButtonClick();
  void DeleteButtonClick();
  void OpenListMnClick();
  void SaveListMnClick();
  void SaveListAsMnClick();
  // here
  void StringGridClick();
  void StringGridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                           const QPoint& point);
  void StringGridDrop(const QList<QUrl>& urls);
  void HidePnClick();
  // The copy panel's answers while a run asks for a cassette.
  void CassetteInClick();
  void CassettePassClick();
  // The search over every tape, and the files chosen there joining the list as tape rows.
  void AllTapesSearchMnClick();
  void AddFoundTapeFiles(const std::vector<ChosenTapeFiles>& groups);

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose, in playback/
  void showEvent(QShowEvent* event) override;    // FormShow, the first time
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void SetFonts();
  void SetPictures();
  void PaintValueFieldsButtonFace();
  void ConnectHandlers();
  void ConnectTransportGroup();
  void ShowGridPopup(const QPoint& point);
  void DragCopyPanel();
  QString ChooseListFileToSave();
  // The file dialogs are made when first needed: each starts a folder-watching thread.
  QFileDialog* OpenDialog();
  QFileDialog* SaveDialog();

  PlaylistModel* list_;
  std::unique_ptr<PlayView> playView_;
  Transport* transport_;
  std::unique_ptr<LedDisplay> led_;
  QFileDialog* OpenDialog1 = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  bool shown_ = false;
  QPoint copyPanelPressedAt_;
};

extern MainWindow* TheMainWindow;
