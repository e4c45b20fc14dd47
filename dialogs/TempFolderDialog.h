#pragma once
// The chooser of the folder for temporary copies: a mounted volume above, its folder tree below.
#include <QDialog>

#include <string>

namespace Ui { class TempFolderDialog; }
class QTreeWidgetItem;

class TempFolderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TempFolderDialog(QWidget* parent = nullptr);
  ~TempFolderDialog() override;

  // Chooses the volume that holds path (the volume list is read afresh) and shows its tree.
  void SetDrive(const std::string& path);
  // Makes path, or the nearest folder above it that exists, the current folder; its volume is
  // chosen with it.
  void SetDirectory(const std::string& path);
  // The current folder, always ending in "/".
  std::string Directory() const;

 public slots:
  void DriveComboBoxChange();
  void OkClick();
  void CancelClick();

 private:
  void FillDriveList();
  void ChooseVolumeOf(const QString& path);
  void ShowVolume(const QString& root);
  void ShowFolder(const QString& path);

  Ui::TempFolderDialog* ui;
};

extern TempFolderDialog* TheTempFolderDialog;
