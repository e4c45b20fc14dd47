#include "dialogs/TempFolderDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/CenterOnScreen.h"
#include "ui_TempFolderDialog.h"

TempFolderDialog* TheTempFolderDialog = nullptr;

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kListedRole = Qt::UserRole + 1;

// Kernel and virtual file systems hold no folders a user keeps files in.
bool IsPseudoFileSystem(const QByteArray& type) {
  static constexpr std::array<std::string_view, 20> kPseudo = {
      "proc",   "sysfs",  "devtmpfs",  "devpts",   "cgroup",      "cgroup2",   "securityfs",
      "pstore", "bpf",    "debugfs",   "tracefs",  "configfs",    "fusectl",   "mqueue",
      "nsfs",   "autofs", "hugetlbfs", "efivarfs", "binfmt_misc", "rpc_pipefs"};
  const std::string_view name(type.constData(), static_cast<std::size_t>(type.size()));
  return std::find(kPseudo.begin(), kPseudo.end(), name) != kPseudo.end();
}

// Temporary copies are written, so only volumes that take writes are offered.
bool CanHoldTemporaryCopies(const QStorageInfo& volume) {
  return volume.isValid() && volume.isReady() && !volume.isReadOnly() &&
         !IsPseudoFileSystem(volume.fileSystemType());
}

QString VolumeCaption(const QStorageInfo& volume) {
  const QString root = volume.rootPath();
  const QString label = volume.name();
  return label.isEmpty() ? root : root + "  [" + label + "]";
}

// A folder that does not exist yet stands for its nearest existing parent. Links are resolved, as
// the volume of a folder is that of the link's target: a folder reached through a link onto
// another volume is found in that volume's tree.
QString NearestExistingFolder(const QString& path) {
  QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!QFileInfo::exists(folder) && folder != "/") folder = QFileInfo(folder).path();
  const QString resolved = QFileInfo(folder).canonicalFilePath();
  return resolved.isEmpty() ? folder : resolved;
}

QString VolumeRootOf(const QString& path) {
  const QStorageInfo volume(NearestExistingFolder(path));
  return volume.isValid() ? volume.rootPath() : QString("/");
}

QString PathOf(const QTreeWidgetItem* item) { return item->data(0, kPathRole).toString(); }

QTreeWidgetItem* FolderItem(const QString& path, const QString& name, const QIcon& icon) {
  auto* item = new QTreeWidgetItem(QStringList{name});
  item->setData(0, kPathRole, path);
  item->setIcon(0, icon);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);  // until it has been listed
  return item;
}

// A folder's subfolders are read the first time they are needed, so a large volume costs
// nothing until the user opens it. Hidden folders are listed too: the folder for copies often
// lives under ~/.cache.
void ListSubfolders(QTreeWidgetItem* item) {
  if (item->data(0, kListedRole).toBool()) return;
  item->setData(0, kListedRole, true);
  const QDir folder(PathOf(item));
  const QFileInfoList subfolders = folder.entryInfoList(
      QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& subfolder : subfolders)
    item->addChild(FolderItem(subfolder.absoluteFilePath(), subfolder.fileName(), item->icon(0)));
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* SubfolderNamed(QTreeWidgetItem* item, const QString& name) {
  ListSubfolders(item);
  for (int child = 0; child < item->childCount(); ++child)
    if (item->child(child)->text(0) == name) return item->child(child);
  return nullptr;
}

}  // namespace

TempFolderDialog::TempFolderDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TempFolderDialog) {
  ui->setupUi(this);
  connect(ui->DirectoryListBox, &QTreeWidget::itemExpanded, this, &ListSubfolders);
  connect(ui->DriveComboBox, &QComboBox::activated, this, &TempFolderDialog::DriveComboBoxChange);
  connect(ui->Ok, &QPushButton::clicked, this, &TempFolderDialog::OkClick);
  connect(ui->Cancel, &QPushButton::clicked, this, &TempFolderDialog::CancelClick);
  FillDriveList();
  ChooseVolumeOf("/");
  CenterOnScreen(this);
}

TempFolderDialog::~TempFolderDialog() { delete ui; }

void TempFolderDialog::SetDrive(const std::string& path) {
  FillDriveList();
  ChooseVolumeOf(QString::fromStdString(path));
}

void TempFolderDialog::SetDirectory(const std::string& path) {
  const QString folder = QString::fromStdString(path);
  ChooseVolumeOf(folder);
  ShowFolder(folder);
}

std::string TempFolderDialog::Directory() const {
  const QTreeWidgetItem* current = ui->DirectoryListBox->currentItem();
  QString folder = current ? PathOf(current) : ui->DriveComboBox->currentData().toString();
  if (!folder.endsWith('/')) folder += '/';
  return folder.toStdString();
}

// Another volume chosen by the user: its tree replaces the old one, opened at its root.
void TempFolderDialog::DriveComboBoxChange() {
  const QString root = ui->DriveComboBox->currentData().toString();
  if (!root.isEmpty()) ShowVolume(root);
}

void TempFolderDialog::OkClick() { accept(); }

void TempFolderDialog::CancelClick() { reject(); }

// Volumes come and go (a stick plugged in), so the list is read again at every preset.
void TempFolderDialog::FillDriveList() {
  ui->DriveComboBox->clear();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (CanHoldTemporaryCopies(volume))
      ui->DriveComboBox->addItem(VolumeCaption(volume), volume.rootPath());
  }
}

// The volume of a preset folder is offered even when the list above left it out, so a preset is
// never replaced by another volume behind the user's back.
void TempFolderDialog::ChooseVolumeOf(const QString& path) {
  const QString root = VolumeRootOf(path);
  int item = ui->DriveComboBox->findData(root);
  if (item < 0) {
    ui->DriveComboBox->addItem(VolumeCaption(QStorageInfo(root)), root);
    item = ui->DriveComboBox->count() - 1;
  }
  ui->DriveComboBox->setCurrentIndex(item);
  DriveComboBoxChange();
}

void TempFolderDialog::ShowVolume(const QString& root) {
  QTreeWidget* tree = ui->DirectoryListBox;
  tree->clear();
  auto* top = FolderItem(root, root, style()->standardIcon(QStyle::SP_DirIcon));
  tree->addTopLevelItem(top);
  tree->setCurrentItem(top);
  top->setExpanded(true);
}

// Walks down from the volume's root one name at a time to the nearest existing folder of the path,
// which becomes the current one.
void TempFolderDialog::ShowFolder(const QString& path) {
  QTreeWidget* tree = ui->DirectoryListBox;
  QTreeWidgetItem* folder = tree->topLevelItem(0);
  if (!folder) return;
  const QString root = PathOf(folder);
  const QString target = NearestExistingFolder(path);
  const QString below = QDir(root).relativeFilePath(target);
  if (below == ".." || below.startsWith("../")) return;  // not on this volume
  for (const QString& name : below.split('/', Qt::SkipEmptyParts)) {
    if (name == ".") continue;
    QTreeWidgetItem* next = SubfolderNamed(folder, name);
    if (!next) break;
    folder->setExpanded(true);
    folder = next;
  }
  tree->setCurrentItem(folder);
  folder->setExpanded(true);  // its subfolders are the next choices
  tree->scrollToItem(folder);
}
