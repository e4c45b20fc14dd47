#pragma once
// The chooser of the folder for temporary copies: a mounted volume above, its folder tree below.
#include <QDialog>

#include <string>

namespace Ui { class TForm6; }
class QTreeWidgetItem;

class TForm6 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm6(QWidget* parent = nullptr);
  ~TForm6() override;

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

  Ui::TForm6* ui;
};

extern TForm6* Form6;
